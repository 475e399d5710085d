/*
 * Shows two combo boxes, one for the hot corner and one for the pinch, each tied to a value owned
 * elsewhere through a get and a set function. The value is read once, when the picker is built,
 * and a new index is written back through set. Entries are matched by position: item i of a picker
 * is option i of its list, for the value written as well as for the text. The items start without
 * text, and updateTexts fills them in at the end of the constructor and after each change of
 * language.
 */
#include "views/preferences/OnboardingGesturesStep.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/preferences/OnboardingStyle.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace OnboardingStyle;

namespace {

// A menu-style picker of the options, showing the current value of binding
// and writing the user's choice back through it.
template <typename T>
QComboBox* picker(const std::vector<std::pair<T, const char*>>& options,
                  const OnboardingGesturesStep::Binding<T>& binding, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setMaximumWidth(200);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& [value, key] : options) {
        // The text stays empty here because updateTexts supplies it in the current language. The
        // option's number is kept as item data for the search below.
        combo->addItem(QString(), QVariant::fromValue(int(value)));
    }
    // findData gives -1 for a value that is not among the options, and the first entry is shown
    // then. With HotCorner::topRight bound, the search gives 2 and the third entry is shown.
    const int current = combo->findData(int(binding.get()));
    combo->setCurrentIndex(current < 0 ? 0 : current);
    // Connected only after the starting index is set, so building the picker writes nothing back,
    // not even when it fell back to entry 0. The signal also fires when code changes the index, so
    // a later setCurrentIndex writes through the binding like a user's choice. The handler keeps
    // its own copies of the binding and the options.
    QObject::connect(combo, &QComboBox::currentIndexChanged, parent, [binding, options](int index) {
        // The index is -1 when the combo box has no current item; the bound value is then left as
        // it is.
        if (index >= 0 && index < int(options.size())) {
            binding.set(options[size_t(index)].first);
        }
    });
    return combo;
}

// A headline over a picker, leading-aligned.
void addBlock(QVBoxLayout* column, const char* labelKey, QComboBox* combo, QWidget* parent,
              LanguageManager& languageManager) {
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    block->addWidget(OnboardingStyle::text(QString::fromLatin1(labelKey), parent, languageManager,
                                           TextStyle::headline, primaryColor(parent)));
    // Without an alignment the layout would stretch the combo box towards its maximum width of
    // 200.
    block->addWidget(combo, 0, Qt::AlignLeft);
    column->addLayout(block);
}

} // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// good. The disabled entry comes first, which makes it the one picker falls back to.
const std::vector<std::pair<HotCorner, const char*>>& OnboardingGesturesStep::hotCornerOptions() {
    static const std::vector<std::pair<HotCorner, const char*>> options{
        {HotCorner::disabled, LocalizationKey("disabled")},
        {HotCorner::topLeft, LocalizationKey("top_left")},
        {HotCorner::topRight, LocalizationKey("top_right")},
        {HotCorner::bottomLeft, LocalizationKey("bottom_left")},
        {HotCorner::bottomRight, LocalizationKey("bottom_right")},
    };
    return options;
}

// Kept in the same way as hotCornerOptions, and also with disabled at index 0.
const std::vector<std::pair<PinchFingerCount, const char*>>& OnboardingGesturesStep::pinchOptions() {
    static const std::vector<std::pair<PinchFingerCount, const char*>> options{
        {PinchFingerCount::disabled, LocalizationKey("disabled")},
        {PinchFingerCount::three, LocalizationKey("three_fingers")},
        {PinchFingerCount::four, LocalizationKey("four_fingers")},
    };
    return options;
}

OnboardingGesturesStep::OnboardingGesturesStep(Binding<HotCorner> selectedHotCorner,
                                               Binding<PinchFingerCount> selectedPinch, QWidget* parent,
                                               LanguageManager& languageManager)
    : QWidget(parent), selectedHotCorner_(std::move(selectedHotCorner)),
      selectedPinch_(std::move(selectedPinch)), manager_(languageManager) {
    setObjectName(QStringLiteral("onboarding_gestures_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 8, 28, 0);
    column->setSpacing(20);
    column->addWidget(stepHeader(LocalizationKey("onboarding_gestures_title"),
                                 LocalizationKey("onboarding_gestures_subtitle"), this, manager_));

    // Uses the member, since the constructor's parameter of nearly the same name has been moved
    // from by now.
    hotCornerPicker_ = picker(hotCornerOptions(), selectedHotCorner_, this);
    hotCornerPicker_->setObjectName(QStringLiteral("hot_corner_picker"));
    addBlock(column, LocalizationKey("onboarding_gestures_hot_corner"), hotCornerPicker_, this, manager_);
    pinchPicker_ = picker(pinchOptions(), selectedPinch_, this);
    pinchPicker_->setObjectName(QStringLiteral("pinch_picker"));
    addBlock(column, LocalizationKey("onboarding_gestures_pinch"), pinchPicker_, this, manager_);
    column->addStretch(1);

    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &OnboardingGesturesStep::updateTexts);
    // Has to follow the creation of both pickers, whose items it names.
    updateTexts();
}

// Replaces only the texts. Item data and current index stay as they are, so a change of language
// keeps the selection and writes nothing through the bindings.
void OnboardingGesturesStep::updateTexts() {
    for (int i = 0; i < int(hotCornerOptions().size()); ++i) {
        hotCornerPicker_->setItemText(
            i, manager_.localizedString(QString::fromLatin1(hotCornerOptions()[size_t(i)].second)));
    }
    for (int i = 0; i < int(pinchOptions().size()); ++i) {
        pinchPicker_->setItemText(
            i, manager_.localizedString(QString::fromLatin1(pinchOptions()[size_t(i)].second)));
    }
}

} // namespace mosaro
