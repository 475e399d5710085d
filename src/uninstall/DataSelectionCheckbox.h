#pragma once

// A checkbox row with three states for the associated data of an uninstall:
// the box, a localised title and an optional detail (a size). It keeps no
// state of its own: the owner says what to show, and a click anywhere on
// the row calls the action.

#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

class QLabel;

namespace mosaro {

class ReactiveLocalizedText;

enum class DataCheckboxState { off, on, mixed };

class DataSelectionCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    DataSelectionCheckbox(DataCheckboxState state, const QString& titleKey, std::optional<QString> detail,
                          QFont::Weight fontWeight, std::function<void()> action, QWidget* parent = nullptr);

    DataCheckboxState state() const { return state_; }
    void setState(DataCheckboxState state);
    void setDetail(std::optional<QString> detail);
    std::optional<QString> detail() const { return detail_; }
    // The symbol the box shows for a state.
    static QString symbolName(DataCheckboxState state);

    QSize sizeHint() const override;

protected:
    // The box, title and detail draw themselves.
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBox();

    DataCheckboxState state_;
    std::optional<QString> detail_;
    QLabel* box_;
    ReactiveLocalizedText* title_;
    QLabel* detailLabel_;
};

} // namespace mosaro
