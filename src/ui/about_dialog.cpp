#include "ui/about_dialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "lifecycle/version.h"
#include "ui/form_look.h"
#include "ui/links.h"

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
// texts keep on the left is moved left until it keeps that margin. The mail link takes
// the end of "written by" along, which stays right-aligned just before it; the release
// link is then centred in the dialog.
constexpr int clientWidth = 241;
constexpr int margin = 8;

void KeepMailLinkInside(QLabel* writtenBy, QLabel* link) {
  const int overflow = link->x() + link->width() - Px(clientWidth - margin);
  if (overflow <= 0) return;
  const int shift = std::min(overflow, writtenBy->width() - writtenBy->sizeHint().width());
  writtenBy->resize(writtenBy->width() - shift, writtenBy->height());
  link->move(link->x() - shift, link->y());
}

void KeepReleaseLinkInside(QLabel* link) {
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
  mailLink_ = LinkLabel(this, "mailLink", authorName, 124, 68);
  releaseLabel_ = FixedLabel(this, "releaseLabel",
                             "get the latest release at:", QRect(8, 96, 225, 13), Qt::AlignHCenter);
  releaseLink_ = LinkLabel(this, "releaseLink", releasePageAddress, 66, 112);
  KeepMailLinkInside(writtenByLabel_, mailLink_);
  KeepReleaseLinkInside(releaseLink_);
  mailLink_->installEventFilter(this);
  releaseLink_->installEventFilter(this);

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
      if (label == mailLink_) OpenLink(authorMailTarget);
      if (label == releaseLink_) OpenLink(releasePageAddress);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void OpenLink(const char* target) { QDesktopServices::openUrl(QUrl(QString::fromUtf8(target))); }

}  // namespace corvale
