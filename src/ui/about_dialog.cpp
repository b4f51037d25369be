#include "ui/about_dialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "lifecycle/version.h"
#include "ui/form_look.h"
#include "ui/links.h"
#include "ui/manual.h"

namespace corvale {

namespace {

QLabel* FixedLabel(QWidget* form, const char* name, const QString& caption, QRect geometry,
                   Qt::Alignment alignment) {
  auto* label = new QLabel(caption, form);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(PxRect(geometry.x(), geometry.y(), geometry.width(), geometry.height()));
  label->setAlignment(alignment | Qt::AlignTop);
  return label;
}

// Looks like a web link (blue, hand pointer) without the underline, and is sized to its
// text.
QLabel* LinkLabel(QWidget* form, const char* name, const char* caption, int left, int top) {
  auto* label = new QLabel(caption, form);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
  QFont font = label->font();
  font.setUnderline(false);
  label->setFont(font);
  label->setCursor(Qt::PointingHandCursor);
  label->move(Px(left), Px(top));
  label->adjustSize();
  return label;
}

// The link texts are settings, and the face that stands in for the form font may be
// wider: a link that would come closer to the dialog's right edge than the margin the
// texts keep on the left is moved left until it keeps that margin. The authors' name
// takes the end of "written by" along, which stays right-aligned just before it; the
// manual's link is then centred in the dialog.
constexpr int clientWidth = 241;
constexpr int margin = 8;

void KeepAuthorInside(QLabel* writtenBy, QLabel* author) {
  const int overflow = author->x() + author->width() - Px(clientWidth - margin);
  if (overflow <= 0) return;
  const int shift = std::min(overflow, writtenBy->width() - writtenBy->sizeHint().width());
  writtenBy->resize(writtenBy->width() - shift, writtenBy->height());
  author->move(author->x() - shift, author->y());
}

void KeepLinkInside(QLabel* link) {
  if (link->x() + link->width() <= Px(clientWidth - margin)) return;
  link->move(std::max(0, (Px(clientWidth) - link->width()) / 2), link->y());
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutDialog");
  SetUpForm(*this, clientWidth, 177, Border::Dialog);
  setWindowTitle("About");

  titleLabel_ = FixedLabel(this, "titleLabel", QStringLiteral("Corvale v") + releaseText,
                           QRect(8, 16, 225, 20), Qt::AlignHCenter);
  titleLabel_->setFont(FormFont(16, true));
  writtenByLabel_ =
      FixedLabel(this, "writtenByLabel", "written by", QRect(8, 68, 113, 13), Qt::AlignRight);
  authorLabel_ = new QLabel(authorName, this);
  authorLabel_->setObjectName("authorLabel");
  authorLabel_->setTextFormat(Qt::PlainText);
  authorLabel_->move(Px(124), Px(68));
  authorLabel_->adjustSize();
  manualLabel_ =
      FixedLabel(this, "manualLabel", "the manual:", QRect(8, 96, 225, 13), Qt::AlignHCenter);
  manualLink_ = LinkLabel(this, "manualLink", "corvale(1)", 92, 112);
  KeepAuthorInside(writtenByLabel_, authorLabel_);
  KeepLinkInside(manualLink_);
  manualLink_->installEventFilter(this);
  const bool manual = !InstalledManual().empty();
  manualLabel_->setVisible(manual);
  manualLink_->setVisible(manual);

  okButton_ = MakeOkButton(*this, 56, 144);
  connect(okButton_, &QPushButton::clicked, this, &AboutDialog::accept);

  CentreOnScreen(*this);
}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  // A click is a left-button release over the label that was pressed.
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    auto* label = qobject_cast<QLabel*>(watched);
    if (label != nullptr && mouse->button() == Qt::LeftButton &&
        label->rect().contains(mouse->position().toPoint())) {
      if (label == manualLink_) ShowManual(this);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace corvale
