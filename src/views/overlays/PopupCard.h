#pragma once

// The card a popup's content sits on: a rounded rectangle (continuous
// corners, radius 16) in the window background colour, either outlined in
// the separator colour or casting a soft shadow.

#include <QtWidgets/QWidget>

namespace mosaro {

class PopupCard : public QWidget {
    Q_OBJECT
public:
    enum class Edge { outline, shadow };
    static constexpr qreal cornerRadius = 16;

    explicit PopupCard(Edge edge = Edge::outline, QWidget* parent = nullptr);

    Edge edge() const { return edge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Edge edge_;
};

} // namespace mosaro
