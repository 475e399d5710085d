#pragma once

// The bottom layer of the grid window: a tinted glass pane (the surface of
// LiquidGlassView, drawn here), the user's picture or a plain colour, as the
// settings choose. The glass pane rounds
// its corners (16 points) in window mode; the colour and the picture always
// fill the whole rectangle. A picture that cannot be read leaves the last
// one that could, or the pane; a removed picture leaves the screen at once.
// The picture on show tells the settings how light it is (the window's
// appearance follows). It takes no input.

#include <QImage>
#include <QString>
#include <QtWidgets/QWidget>

namespace mosaro {

class BackgroundView : public QWidget {
    Q_OBJECT
public:
    enum class Layer { glass, picture, solidColor };

    explicit BackgroundView(QWidget* parent = nullptr);
    ~BackgroundView() override;

    // What the settings make of the background now.
    Layer layer() const;
    double cornerRadius() const;
    // The picture's identity: its stored name, "_" and the blur flag; a new
    // identity loads the picture again.
    QString pictureIdentity() const;
    bool hasPicture() const { return !picture_.isNull(); }
    // The glass pane's tint: the setting's colour at exactly its opacity.
    QColor glassTint() const;
    const QImage& picture() const { return picture_; }
    // Loads started and finished, for waiting on them.
    int loadCount() const { return loadCount_; }
    int finishedLoads() const { return finishedLoads_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void settingsChanged();
    void loadPicture();

    QString loadedIdentity_;
    QImage picture_;
    bool updatePending_ = false;
    int loadCount_ = 0;
    int finishedLoads_ = 0;
};

} // namespace mosaro
