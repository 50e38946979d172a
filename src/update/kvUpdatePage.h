// What the web-update component reads from an update information page, and the two judgements it
// makes on it: whether the published version is newer than the installed one, and whether the file
// name the page proposes for the user's side is a plain name.
//
// The page is an HTML document whose values are META elements: the NAME attribute names a value and
// the CONTENT attribute holds it. Nothing on the page is trusted; only a downloaded file whose
// signature verifies is.
#pragma once

#include <QString>

// The value of the META element named `name` (compared without regard to case) on `html`, with its
// character references decoded; empty when the page has no such element.
QString MetaValue(const QString& html, const QString& name);

// Whether `published` is a newer version than `installed`. Both are dot-separated whole numbers
// compared from the left, a part that is not a number counting as 0, and the first part that differs
// decides. Only the installed version's parts are compared: a published version that matches all of
// them (3.0.1.1 against 3.0.1) is not newer.
bool IsNewerVersion(const QString& published, const QString& installed);

// Whether `name` names a file and nothing else: not empty, no folder part ("/" or "\"), no ".."
// anywhere, not "." and no control characters.
bool IsPlainFileName(const QString& name);
