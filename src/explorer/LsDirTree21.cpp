/*
 * Builds the folder tree lazily. The constructor sets up the look and calls Reload, which adds the
 * "My Computer" node and reads its roots. Each node keeps its full path under kPathRole and a
 * "children read" flag under kReadRole. ReadChildren fills a node once, either on expansion or
 * when ChildOf or RootFor look inside it. OpenPath walks down from the best-matching root, reading
 * or inserting nodes on the way. Making the final node current fires CurrentChanged, which points
 * the partner file list at that folder and reports OnFileChange.
 */
#include "LsDirTree21.h"

#include "ExplorerRoots.h"
#include "LsFilelistView28.h"

#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The path is kept apart from the caption because captions of roots are drive names, not paths.
constexpr int kPathRole = Qt::UserRole;
constexpr int kReadRole = Qt::UserRole + 1; // the node's children have been read

QString NodePath(const QTreeWidgetItem* node) {
    return node->data(0, kPathRole).toString();
}

// Whether `path` is `folder` or lies below it.
bool IsInside(const QString& path, const QString& folder) {
    // The root already ends in a slash, so adding another would match nothing; every absolute path
    // lies inside it.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps "/data/a" from counting as inside "/data/ab" while still matching
    // "/data/a/x" and the folder itself.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

TLsDirTree21::TLsDirTree21(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    // Long folder names scroll sideways instead of being cut short by the narrow pane.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setIndentation(Indent);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selected folder stays marked while the focus is elsewhere.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    // Children are read only when a node is first expanded, so unopened folders cost no disk
    // access.
    connect(this, &QTreeWidget::itemExpanded, this, &TLsDirTree21::ReadChildren);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { CurrentChanged(current); });
    Reload();
}

QTreeWidgetItem* TLsDirTree21::AddNode(QTreeWidgetItem* parent, const QString& path, const QString& caption) {
    // Built once and shared by every call. The top node gets the computer icon and all others a
    // folder icon; ReadChildren replaces it for roots.
    static const QFileIconProvider icons;
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, caption);
    node->setToolTip(0, explorer::IsMyComputer(path) ? QString() : path);
    node->setData(0, kPathRole, path);
    node->setIcon(0, icons.icon(parent ? QFileIconProvider::Folder : QFileIconProvider::Computer));
    // Whether a folder has subfolders is only known once it is read.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return node;
}

void TLsDirTree21::Reload() {
    // Signals are blocked so clearing and rebuilding fire no currentItemChanged and leave the file
    // list as it is; that is also why nothing is selected afterwards.
    const QSignalBlocker quiet(this);
    clear();
    QTreeWidgetItem* top = AddNode(nullptr, explorer::MyComputer, explorer::MyComputerCaption());
    ReadChildren(top);
    top->setExpanded(true);
}

void TLsDirTree21::ReadChildren(QTreeWidgetItem* node) {
    // The flag is set before reading, so a second expansion, or ChildOf and RootFor on the same
    // node, never adds its children twice.
    if (node->data(0, kReadRole).toBool())
        return;
    node->setData(0, kReadRole, true);
    const QString path = NodePath(node);
    if (explorer::IsMyComputer(path)) {
        static const QFileIconProvider icons;
        for (const explorer::TRoot& root : explorer::MyComputerRoots())
            AddNode(node, root.Path, root.Caption)
                ->setIcon(0, icons.icon(root.Kind == explorer::TRootKind::NetworkDrive
                                            ? QFileIconProvider::Network
                                            : QFileIconProvider::Drive));
    } else {
        // Hidden folders are left out because the filter has no QDir::Hidden. The names are sorted
        // in locale order rather than by QDir.
        QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
        // Avoids a doubled slash under the root: "/" and "usr" give "/usr", while "/home" and "x"
        // give "/home/x".
        const QString prefix = path == QLatin1String("/") ? path : path + QLatin1Char('/');
        for (const QString& name : names)
            AddNode(node, prefix + name, name);
    }
    // Once read, a folder without subfolders loses its expand arrow.
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* TLsDirTree21::ChildOf(QTreeWidgetItem* node, const QString& path) {
    // The node is read first, so a lookup can descend into folders that were never expanded.
    ReadChildren(node);
    for (int i = 0; i < node->childCount(); ++i)
        if (NodePath(node->child(i)) == path)
            return node->child(i);
    return nullptr;
}

// The entry of "My Computer" that holds `path` most closely: a drive or the home folder rather than
// the file system root.
QTreeWidgetItem* TLsDirTree21::RootFor(const QString& path) {
    QTreeWidgetItem* top = topLevelItem(0);
    ReadChildren(top);
    QTreeWidgetItem* best = nullptr;
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem* root = top->child(i);
        // The longest matching root wins: for "/home/x/docs" both "/" and "/home/x" match, and
        // "/home/x" is chosen because its path is longer.
        if (IsInside(path, NodePath(root)) && (!best || NodePath(root).size() > NodePath(best).size()))
            best = root;
    }
    return best;
}

void TLsDirTree21::OpenPath(const QString& path) {
    if (path.isEmpty())
        return;
    const QString target = explorer::NormalizedFolder(path);
    if (explorer::IsMyComputer(target)) {
        setCurrentItem(topLevelItem(0));
        return;
    }
    if (!QFileInfo(target).isDir())
        return;
    QTreeWidgetItem* node = RootFor(target);
    // A path under no root of "My Computer" leaves the selection as it is.
    if (!node)
        return;
    const QString rootPath = NodePath(node);
    // Splits what lies below the root into names: root "/home/x" and target "/home/x/a/b" give the
    // steps "a" and then "b".
    const QStringList below = target.mid(rootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = rootPath;
    for (const QString& name : below) {
        folder = folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
        QTreeWidgetItem* child = ChildOf(node, folder);
        // A folder the listing left out, such as a hidden one, gets its own node. AddNode appends
        // it last, so it is taken out and reinserted where locale order places it among its
        // siblings.
        if (!child) {
            child = AddNode(node, folder, name);
            node->removeChild(child);
            int at = 0;
            while (at < node->childCount() && QString::localeAwareCompare(node->child(at)->text(0), name) < 0)
                ++at;
            node->insertChild(at, child);
        }
        node->setExpanded(true);
        node = child;
    }
    // Only a different node is made current, which fires CurrentChanged and so points the file
    // list at it.
    if (node != currentItem())
        setCurrentItem(node);
    scrollToItem(node);
}

QString TLsDirTree21::SelectedPath() const {
    const QTreeWidgetItem* node = currentItem();
    return node ? NodePath(node) : QString();
}

void TLsDirTree21::SetFileList(TLsFilelistView28* list) {
    FFileList = list;
}

void TLsDirTree21::CurrentChanged(QTreeWidgetItem* current) {
    if (!current)
        return;
    // Comparing first keeps a selection made by the list itself from loading the list again:
    // SetDirectory loads and then calls OpenPath, which lands here with an equal path.
    if (FFileList && FFileList->Directory() != NodePath(current))
        FFileList->SetDirectory(NodePath(current));
    if (OnFileChange)
        OnFileChange(this);
}

void TLsDirTree21::keyReleaseEvent(QKeyEvent* event) {
    QTreeWidget::keyReleaseEvent(event);
    // Auto-repeated releases are skipped, so a held key reports once. The handler takes the key by
    // reference, but what it writes there is not read back.
    if (event->isAutoRepeat() || !OnKeyUp)
        return;
    int key = event->key();
    OnKeyUp(this, key, event->modifiers());
}

void TLsDirTree21::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (OnMouseUp) {
        const QPoint pos = event->position().toPoint();
        OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    }
}
