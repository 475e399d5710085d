/*
 * Watches the whole application's events and writes log lines about buttons, menu entries and
 * texts as they are painted, hidden, shown or clicked. One filter on qApp sees each event before
 * its receiver does, drops the types it has no use for and passes the rest to the button trace,
 * the text trace or both. Each trace remembers what it last logged, so a repaint that changes
 * nothing stays silent. Hiding a widget clears that memory, so the next paint logs it afresh.
 */
#include "views/main/ViewTraceLogger.h"

#include "settings/MosaroLogger.h"
#include "views/main/TextFit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>

namespace mosaro {
namespace {

// The object's address in hex, unique only while the object lives; traceTexts therefore drops its
// entry when the widget is destroyed.
QString widgetId(const QObject* object) {
    return QStringLiteral("0x") + QString::number(quintptr(object), 16);
}

// One line per text, each starting with its id.
QStringList textLines(const QWidget& widget) {
    QStringList lines;
    const std::vector<TextFit> fits = TextFit::measure(widget);
    for (const TextFit& fit : fits) {
        QString id = widgetId(&widget);
        if (fit.row >= 0) {
            id += QLatin1Char('.') + QString::number(fit.row);
        }
        QString text = fit.text;
        // A line break in the text would split the log entry, so it is written as a backslash and
        // an n.
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        // Only a text with empty boxes says how many.
        const QString missing =
            fit.missingGlyphs > 0 ? QStringLiteral(" missing=%1").arg(fit.missingGlyphs) : QString();
        // The text goes in with the last arg call, so a percent sign followed by a digit inside it
        // is not taken for a place marker.
        lines << QStringLiteral("id=%1 name=%2 needed=%3x%4 room=%5x%6%7 text=%8")
                     .arg(id, fit.name)
                     .arg(fit.needed.width())
                     .arg(fit.needed.height())
                     .arg(fit.room.width())
                     .arg(fit.room.height())
                     .arg(missing, text);
    }
    return lines;
}

// Takes the first field and drops its "id=": "id=0x1f.2 name=list ..." gives "0x1f.2". This relies
// on textLines putting the id first and on ids having no spaces.
QString idOf(const QString& line) {
    return line.section(QLatin1Char(' '), 0, 0).mid(3);
}

} // namespace

void ViewTraceLogger::installIfRequested() {
    // Only the value 1 switches a trace on; an unset variable or one that is no number reads as 0.
    const Switches switches{qEnvironmentVariableIntValue("MOSARO_LOG_BUTTON_FRAMES") == 1,
                            qEnvironmentVariableIntValue("MOSARO_LOG_TEXT_FIT") == 1};
    if (switches.buttonFrames || switches.textFit) {
        install(switches);
    }
}

ViewTraceLogger* ViewTraceLogger::install(Switches switches) {
    // Needs the application object to exist already, since it is both the filter's target and the
    // logger's owner.
    if (!qApp) {
        return nullptr;
    }
    auto* logger = new ViewTraceLogger(switches, qApp);
    qApp->installEventFilter(logger);
    return logger;
}

bool ViewTraceLogger::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Paint && type != QEvent::Hide && type != QEvent::Show &&
        type != QEvent::MouseButtonRelease) {
        return QObject::eventFilter(watched, event);
    }
    if (switches_.buttonFrames) {
        traceButton(watched, event);
    }
    if (switches_.textFit && watched->isWidgetType()) {
        traceTexts(watched, type);
    }
    // The base filter returns false, so the event still reaches its receiver; tracing must never
    // swallow one.
    return QObject::eventFilter(watched, event);
}

void ViewTraceLogger::traceButton(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Show matters for menus only. A button is logged from its paint, when its place in the window
    // is known.
    if (type == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            for (QAction* action : menu->actions()) {
                if (action->objectName().isEmpty() || !action->isVisible()) {
                    continue;
                }
                const QRect entry = menu->actionGeometry(action);
                // Menu entries are given in screen coordinates, whereas button frames below are
                // relative to their window.
                const QPoint at = menu->mapToGlobal(entry.topLeft());
                qCInfo(MosaroLogger::ui(), "Menu entry name=%s x=%d y=%d w=%d h=%d enabled=%d",
                       qUtf8Printable(action->objectName()), at.x(), at.y(), entry.width(), entry.height(),
                       int(action->isEnabled()));
            }
        }
        return;
    }
    // Pop-up buttons (combo boxes) are buttons too.
    QWidget* button = qobject_cast<QAbstractButton*>(watched);
    if (!button) {
        button = qobject_cast<QComboBox*>(watched);
    }
    if (!button || button->objectName().isEmpty()) {
        return;
    }
    const QString name = button->objectName();
    if (type == QEvent::Paint) {
        const QRect frame(button->mapTo(button->window(), QPoint(0, 0)), button->size());
        // Logs the first paint and later ones only if the frame moved or changed size.
        auto it = logged_.find(name);
        if (it == logged_.end() || *it != frame) {
            logged_.insert(name, frame);
            qCInfo(MosaroLogger::ui(), "Button frame name=%s x=%d y=%d w=%d h=%d", qUtf8Printable(name),
                   frame.x(), frame.y(), frame.width(), frame.height());
        }
    } else if (type == QEvent::Hide) {
        // Shown again, it logs its frame again, wherever it is.
        if (logged_.remove(name)) {
            // Reached only if a frame had been logged, so a button that was never painted does not
            // report hiding.
            qCInfo(MosaroLogger::ui(), "Button hidden name=%s", qUtf8Printable(name));
        }
    } else if (type == QEvent::MouseButtonRelease &&
               button->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // The release position is in the button's own coordinates; a press dragged off the button
        // and let go outside is not logged.
        qCInfo(MosaroLogger::ui(), "Button clicked name=%s", qUtf8Printable(name));
    }
}

// Compares the texts of this paint with those last logged for the widget and logs the difference.
// The cast to QWidget below relies on eventFilter having checked isWidgetType.
void ViewTraceLogger::traceTexts(QObject* watched, QEvent::Type type) {
    if (type == QEvent::Hide) {
        forgetTexts(watched);
        return;
    }
    if (type != QEvent::Paint) {
        return;
    }
    const QStringList lines = textLines(*static_cast<QWidget*>(watched));
    auto it = textLines_.find(watched);
    if (it == textLines_.end()) {
        if (lines.isEmpty()) {
            return;
        }
        // Connected once per widget, when its entry is made; hiding empties the entry but keeps
        // it, so no second connection follows. The pointer serves only as a key here, as the
        // widget is already being destroyed.
        connect(watched, &QObject::destroyed, this, [this, watched] {
            forgetTexts(watched);
            textLines_.remove(watched);
        });
        it = textLines_.insert(watched, {});
    }
    if (*it == lines) {
        return;
    }
    QStringList ids;
    for (const QString& line : lines) {
        ids << idOf(line);
    }
    // Ids that vanished are reported first. If row 2 goes and row 0 changes its text, this logs
    // "Text hidden" for .2, and the loop below logs "Text fit" for .0.
    for (const QString& line : std::as_const(*it)) {
        if (!ids.contains(idOf(line))) {
            qCInfo(MosaroLogger::ui(), "Text hidden id=%s", qUtf8Printable(idOf(line)));
        }
    }
    for (const QString& line : lines) {
        if (!it->contains(line)) {
            qCInfo(MosaroLogger::ui(), "Text fit %s", qUtf8Printable(line));
        }
    }
    *it = lines;
}

// Also runs on destruction; after a hide the list is already empty, so nothing is reported twice.
void ViewTraceLogger::forgetTexts(const QObject* watched) {
    const auto it = textLines_.constFind(watched);
    if (it == textLines_.constEnd()) {
        return;
    }
    for (const QString& line : *it) {
        qCInfo(MosaroLogger::ui(), "Text hidden id=%s", qUtf8Printable(idOf(line)));
    }
    // Shown again, its texts are logged again.
    textLines_[watched].clear();
}

} // namespace mosaro
