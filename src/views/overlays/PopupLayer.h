#pragma once

// A layer of the overlay stack that holds one popup while its owner's flag
// is set (and while the subclass's own condition holds): it covers its
// parent, builds a new popup at every opening and discards it when the
// condition ends, so nothing typed or ticked survives closing. A popup that
// closes itself clears the flag, reported by flagCleared().

#include <QtWidgets/QWidget>

namespace mosaro {

class PopupBaseView;

class PopupLayer : public QWidget {
    Q_OBJECT
public:
    explicit PopupLayer(QWidget* parent);

    bool flag() const { return flag_; }
    void setFlag(bool flag);
    // The popup while the layer exists, else nothing.
    PopupBaseView* currentPopup() const { return popup_; }

signals:
    // The popup closed itself and cleared the flag.
    void flagCleared();
    // The popup came or went.
    void layerChanged();

protected:
    // Whatever besides the flag the layer needs to exist.
    virtual bool canExist() const { return true; }
    // A new popup, child of this layer, not yet presented.
    virtual PopupBaseView* makePopup() = 0;
    // Brings the layer in line with the flag and canExist().
    void refresh();
    // Discards the popup, if any, and builds a fresh one when the layer still exists.
    void rebuild();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dropPopup();

    bool flag_ = false;
    PopupBaseView* popup_ = nullptr;
};

} // namespace mosaro
