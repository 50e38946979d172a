// The folder tree of the two-pane browser: "My Computer" at the top with the file system root, the
// home folder and the mounted drives below it, and their folders (hidden ones left out) read when a
// node is opened. It is linked to a file list: the folder selected here is shown there.
#pragma once

#include <QTreeWidget>

#include <functional>

class TLsFilelistView28;

class TLsDirTree21 : public QTreeWidget {
    Q_OBJECT
public:
    explicit TLsDirTree21(QWidget* parent = nullptr);

    static constexpr int Indent = 19;

    // The folder of the selected node ("My Computer" for the top node); empty without a selection.
    QString SelectedPath() const;
    // The file the tree reports with OnFileChange; the tree holds folders only, so it stays empty.
    QString SelectedFile() const { return {}; }
    // Whether a node is selected.
    bool HasSelection() const { return currentItem() != nullptr; }

    // Selects the node of `path`, opening the nodes above it. A folder that does not exist is ignored
    // and the selection stays; a folder the tree does not show (a hidden one) gets a node of its own.
    void OpenPath(const QString& path);
    // Reads every node again; the tree starts over from "My Computer", with nothing selected.
    void Reload();

    // The partner list, or null; it shows the selected folder.
    TLsFilelistView28* FileList() const { return FFileList; }
    void SetFileList(TLsFilelistView28* list);

    // Events; Sender is this tree.
    std::function<void(TLsDirTree21* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyUp;
    std::function<void(TLsDirTree21* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y)>
        OnMouseUp;
    // The selection changed; SelectedFile tells the file, if any.
    std::function<void(TLsDirTree21* Sender)> OnFileChange;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& path, const QString& caption);
    void ReadChildren(QTreeWidgetItem* node);
    QTreeWidgetItem* ChildOf(QTreeWidgetItem* node, const QString& path);
    QTreeWidgetItem* RootFor(const QString& path);
    void CurrentChanged(QTreeWidgetItem* current);

    TLsFilelistView28* FFileList = nullptr;
};
