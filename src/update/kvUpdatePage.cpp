/*
 * Reads values from page HTML with regular expressions, not a parser: the text of each meta tag is
 * split into quoted or bare attributes, their values have character references decoded, and the
 * first tag with a matching name wins. Versions compare part by part as unsigned numbers.
 */
#include "kvUpdatePage.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Character references that may appear in an attribute value: the named ones HTML authors use in
// addresses and texts, and numeric ones.
QString DecodeReferences(const QString& text) {
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QString(QChar(0xA0))},
    };
    QString decoded;
    qsizetype last = 0;
    // Text between matches is copied unchanged and each reference is replaced, so "a&amp;b&foo;"
    // becomes "a&b&foo;": an unknown name stays as written.
    for (const QRegularExpressionMatch& match : reference.globalMatch(text)) {
        const QString body = match.captured(1);
        QString replacement = match.captured(0);
        if (body.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
            // toUInt fails on overflow, so an over-long number, like zero or a value past the last
            // Unicode code point, keeps its literal text.
            const char32_t code = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF)
                replacement = QString::fromUcs4(&code, 1);
        } else if (const auto it = named.constFind(body.toLower()); it != named.constEnd()) {
            replacement = *it;
        }
        decoded += QStringView(text).mid(last, match.capturedStart() - last);
        decoded += replacement;
        last = match.capturedEnd();
    }
    decoded += QStringView(text).mid(last);
    return decoded;
}

// The attributes of one tag's text (everything between "<meta" and ">"), names in lower case.
QHash<QString, QString> TagAttributes(const QString& tag) {
    // Groups 2, 3 and 4 hold a double-quoted, single-quoted or bare value; the value comes from
    // whichever matched. An attribute without "=" is skipped, and a repeated name keeps its last
    // value because insert replaces.
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([^\s=/>"']+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re"));
    QHash<QString, QString> attributes;
    for (const QRegularExpressionMatch& match : attribute.globalMatch(tag)) {
        QString value = match.captured(2);
        if (match.capturedStart(3) >= 0)
            value = match.captured(3);
        else if (match.capturedStart(4) >= 0)
            value = match.captured(4);
        attributes.insert(match.captured(1).toLower(), DecodeReferences(value));
    }
    return attributes;
}

// A missing part or one that is not a number counts as 0, so "3.x" compares like "3.0".
quint64 VersionPart(const QStringList& parts, qsizetype index) {
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const quint64 number = parts[index].trimmed().toULongLong(&ok);
    return ok ? number : 0;
}

} // namespace

QString MetaValue(const QString& html, const QString& name) {
    static const QRegularExpression meta(QStringLiteral(R"(<meta\b([^>]*)>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The first tag with a matching name is used even without a content attribute, which then
    // gives an empty value.
    for (const QRegularExpressionMatch& match : meta.globalMatch(html)) {
        const QHash<QString, QString> attributes = TagAttributes(match.captured(1));
        if (attributes.value(QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0)
            return attributes.value(QStringLiteral("content"));
    }
    return {};
}

bool IsNewerVersion(const QString& published, const QString& installed) {
    const QStringList publishedParts = published.split(QLatin1Char('.'));
    const QStringList installedParts = installed.split(QLatin1Char('.'));
    // Published 3.1 against installed 3.0.5 decides at the second part (1 > 0, newer); published
    // 3.0 against 3.0.1 compares a missing 0 with 1 at the third part and is not newer.
    for (qsizetype i = 0; i < installedParts.size(); ++i) {
        const quint64 offered = VersionPart(publishedParts, i);
        const quint64 have = VersionPart(installedParts, i);
        if (offered != have)
            return offered > have;
    }
    return false;
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
}
