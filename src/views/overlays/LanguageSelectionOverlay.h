#pragma once

// The language-picker layer of the overlay stack: a new
// LanguageSelectionView while its flag is set.

#include "views/overlays/PopupLayer.h"

#include <QtWidgets/QWidget>

namespace mosaro {

class LanguageSelectionView;

class LanguageSelectionOverlay : public PopupLayer {
    Q_OBJECT
public:
    explicit LanguageSelectionOverlay(QWidget* parent);

    bool showLanguageSelection() const { return flag(); }
    void setShowLanguageSelection(bool show) { setFlag(show); }
    LanguageSelectionView* picker() const;

protected:
    PopupBaseView* makePopup() override;
};

} // namespace mosaro
