#include "ui/kit/MessageDialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "ui/kit/FreshKeys.h"
#include "ui/kit/MessageText.h"
#include "ui/kit/Title.h"
#include "ui/kit/WindowFrame.h"

namespace tagablage::ui {

namespace {

QString KindCaption(MsgDlgType kind) {
    switch (kind) {
    case MsgDlgType::Warning: return QStringLiteral("Warnung");
    case MsgDlgType::Error: return QStringLiteral("Fehler");
    case MsgDlgType::Information: return QStringLiteral("Information");
    case MsgDlgType::Confirmation: return QStringLiteral("Bestätigung");
    case MsgDlgType::Custom: break;
    }
    return QString::fromUtf8(ApplicationTitle);
}

bool IconFor(MsgDlgType kind, QStyle::StandardPixmap& icon) {
    switch (kind) {
    case MsgDlgType::Warning: icon = QStyle::SP_MessageBoxWarning; return true;
    case MsgDlgType::Error: icon = QStyle::SP_MessageBoxCritical; return true;
    case MsgDlgType::Information: icon = QStyle::SP_MessageBoxInformation; return true;
    case MsgDlgType::Confirmation: icon = QStyle::SP_MessageBoxQuestion; return true;
    case MsgDlgType::Custom: break;
    }
    return false;
}

// "\r" (and "\r\n") break lines in the program's messages.
QString DisplayText(const std::string& text) {
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// What a screen reader finds in a message box, as in QMessageBox: the box
// is an alert named by its caption with the message as its value, and the
// message is static text named by what it says (a bare widget would be a
// filler, which screen readers pass over).
class MessageTextAccessible : public QAccessibleWidget {
public:
    explicit MessageTextAccessible(MessageText* text) : QAccessibleWidget(text, QAccessible::StaticText) {}

    // Without the blank lines the program's messages begin and end with.
    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) text = static_cast<const MessageText*>(widget())->text();
        return kind == QAccessible::Name ? text.trimmed() : text;
    }
};

class MessageDialogAccessible : public QAccessibleWidget {
public:
    explicit MessageDialogAccessible(MessageDialog* dialog) : QAccessibleWidget(dialog, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return MessageOf(widget());
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) text = MessageOf(widget());
        return text;
    }

private:
    static QString MessageOf(const QWidget* dialog) {
        const auto* message = dialog->findChild<MessageText*>();
        return message ? message->text().trimmed() : QString();
    }
};

QAccessibleInterface* MessageAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(MessageText::staticMetaObject.className()))
        return new MessageTextAccessible(static_cast<MessageText*>(object));
    if (className == QLatin1String(MessageDialog::staticMetaObject.className()))
        return new MessageDialogAccessible(static_cast<MessageDialog*>(object));
    return nullptr;
}

QRect PrimaryScreenGeometry() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        return screen->geometry();
    }
    return {0, 0, 800, 600};
}

}  // namespace

MessageDialog::MessageDialog(const std::string& text, MsgDlgType kind, unsigned buttons, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      text_(text),
      kind_(kind) {
    // Before the first question about this dialog's accessibility.
    static const bool accessible = (QAccessible::installFactory(&MessageAccessibleFactory), true);
    (void)accessible;
    setWindowTitle(KindCaption(kind));
    setModal(true);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    grid->setHorizontalSpacing(2 * qMax(spacing, 6));
    grid->setVerticalSpacing(2 * qMax(spacing, 6));

    QStyle::StandardPixmap iconKind{};
    if (IconFor(kind, iconKind)) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("iconLabel"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(iconKind, nullptr, this).pixmap(QSize(size, size), devicePixelRatio()));
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        grid->addWidget(icon, 0, 0, Qt::AlignTop);
        hasIcon_ = !icon->pixmap().isNull();
    }

    const int maxTextWidth = PrimaryScreenGeometry().width() / 2;
    auto* message = new MessageText(DisplayText(text), maxTextWidth, this);
    message->setObjectName(QStringLiteral("messageText"));
    grid->addWidget(message, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);

    // Fixed order and centred, whatever the order of the bits; the first of
    // OK and Yes is the default button.
    struct ButtonKind {
        unsigned bit;
        const char* caption;
        int result;
    };
    static constexpr ButtonKind kinds[] = {{mbYes, "&Ja", mrYes},
                                           {mbNo, "&Nein", mrNo},
                                           {mbOK, "OK", mrOK},
                                           {mbSkipRest, "Alle weiteren überspringen", mrSkipRest},
                                           {mbCancel, "Abbrechen", mrCancel}};
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* defaultButton = nullptr;
    for (const ButtonKind& k : kinds) {
        if (!(buttons & k.bit)) {
            continue;
        }
        auto* button = new QPushButton(QString::fromUtf8(k.caption), this);
        button->setMinimumWidth(qMax(button->sizeHint().width(), 75));
        const int result = k.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(button);
        buttons_.push_back(button);
        if (k.bit == mbOK || (k.bit == mbYes && !(buttons & mbOK))) {
            defaultButton = button;
        }
    }
    row->addStretch(1);
    grid->addLayout(row, 1, 0, 1, 2);
    if (defaultButton) {
        defaultButton->setDefault(true);
        defaultButton->setFocus();
    }
    // The key that brought the dialog up may still be down: only a key
    // pressed while the dialog is shown answers it.
    TakeFreshKeysOnly(this);

    // Lay out now: the size must be known before the dialog is shown. The
    // native window is not made yet: made before the move below, it would
    // take that position as the inner one on X11.
    ensurePolished();
    grid->activate();
    // Wide enough for the caption beside the title bar's icon and buttons,
    // as QMessageBox keeps it, so that a short message does not cut it.
    const QFontMetrics titleMetrics(QApplication::font("QMdiSubWindowTitleBar"));
    const int captionWidth = qMin(titleMetrics.horizontalAdvance(windowTitle()) + 100, PrimaryScreenGeometry().width());
    if (const int missing = captionWidth - grid->totalSizeHint().width(); missing > 0) {
        grid->setColumnMinimumWidth(1, message->sizeHint().width() + missing);
        grid->activate();
    }
    adjustSize();

    const QRect screen = PrimaryScreenGeometry();
    move(screen.left() + screen.width() / 2 - Width() / 2, screen.top() + screen.height() / 2 - Height() / 2);
}

MessageDialog::~MessageDialog() = default;

int MessageDialog::Width() const {
    const QMargins frame = EstimatedFrame(*this);
    return width() + frame.left() + frame.right();
}

int MessageDialog::Height() const {
    const QMargins frame = EstimatedFrame(*this);
    return height() + frame.top() + frame.bottom();
}

// For a window, QWidget's position is that of its outer frame.
int MessageDialog::Left() const { return x(); }
int MessageDialog::Top() const { return y(); }
void MessageDialog::SetLeft(int left) { move(left, y()); }
void MessageDialog::SetTop(int top) { move(x(), top); }

int MessageDialog::ShowModal() {
    // Keep the box above the window it speaks for.
    QWidget* owner = QApplication::activeWindow();
    if (owner && owner != this && owner->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    setResult(mrNone);
    return exec();
}

void MessageDialog::reject() { done(mrCancel); }

void MessageDialog::showEvent(QShowEvent* event) {
    // Tells a screen reader that an alert appeared, as QMessageBox does, so
    // that it reads the box before the user moves within it.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QDialog::showEvent(event);
}

std::string MessageDialog::Caption() const { return windowTitle().toStdString(); }

std::vector<std::string> MessageDialog::ButtonCaptions() const {
    std::vector<std::string> captions;
    for (const QPushButton* button : buttons_) {
        captions.push_back(button->text().toStdString());
    }
    return captions;
}

std::unique_ptr<MessageDialog> CreateMessageDialog(const std::string& text, MsgDlgType kind, unsigned buttons) {
    return std::make_unique<MessageDialog>(text, kind, buttons);
}

}  // namespace tagablage::ui
