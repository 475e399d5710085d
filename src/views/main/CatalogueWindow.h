#pragma once

// The launcher's first window: the installed applications by title, found
// off the main thread. It follows a language switch.

#include <QtWidgets/QWidget>

class QLabel;
class QListWidget;

namespace mosaro {

class CatalogueWindow : public QWidget {
    Q_OBJECT
public:
    explicit CatalogueWindow(QWidget* parent = nullptr);

    // Lists the applications again (in the background).
    void reload();
    int applicationCount() const;

signals:
    void reloaded();

private:
    void retranslate();

    QLabel* summary_;
    QListWidget* list_;
    int count_ = -1;
};

} // namespace mosaro
