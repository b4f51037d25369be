/*
 * Lays out a form for one database and works out what the person changed in it. The constructor
 * fills the widgets from the dialog's own copy of the listing entry and keeps each check box
 * beside the bit it shows. Change later compares the widgets with that same copy, so its result
 * holds differences only. Nothing here writes to the ROM image.
 */
#include "ui/properties_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "databases/attributes.h"
#include "ui/form_look.h"

namespace corvale {

PropertiesDialog::PropertiesDialog(const ListedDatabase& database, QWidget* parent)
    : QDialog(parent), database_(database) {
  setObjectName("propertiesDialog");
  setWindowTitle(QStringLiteral("Properties of ") + DisplayText(database.name));
  auto* layout = new QVBoxLayout(this);

  auto* facts = new QFormLayout;
  const auto fact = [&](const char* label, const QString& value) {
    auto* text = new QLabel(value, this);
    // A name may hold characters that look like markup; as plain text they are shown and not
    // interpreted.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts->addRow(QString::fromLatin1(label), text);
  };
  fact("Name:", DisplayText(database.name));
  fact("Type and creator:",
       DisplayText(database.type) + QStringLiteral(" / ") + DisplayText(database.creator));
  fact("Kind:", database.resource ? QStringLiteral("resource database (PRC)")
                                  : QStringLiteral("record database (PDB)"));
  version_ = new QSpinBox(this);
  version_->setObjectName("versionBox");
  // The range comes before the value: a spin box starts with a maximum of 99 and would cut a
  // larger version down to it.
  version_->setRange(0, 65535);
  version_->setValue(database.version);
  facts->addRow("&Version:", version_);
  layout->addLayout(facts);

  auto* group = new QGroupBox("Attributes", this);
  auto* grid = new QGridLayout;
  group->setLayout(grid);
  int shown = 0;
  for (const DatabaseAttribute& attribute : DatabaseAttributes()) {
    auto* box = new QCheckBox(QString::fromLatin1(attribute.label), group);
    box->setObjectName(QStringLiteral("attribute%1Box").arg(QString::fromLatin1(attribute.word)));
    box->setChecked((database.attributes & attribute.bit) != 0);
    // The resource bit decides how the heap reads the record list, and the open bit is
    // the handheld's own: both are shown as they are and stay so.
    box->setEnabled(attribute.settable);
    if (!attribute.settable) box->setToolTip("Kept as it is: the ROM's structure depends on it");
    // Two columns, filled down the first, then the second.
    const int rows = static_cast<int>(DatabaseAttributes().size() + 1) / 2;
    // Index and row count give the cell: 7 attributes make 4 rows, so index 5 lands in row 1 of
    // column 1. The 1 added above gives an odd count its extra row in the first column.
    grid->addWidget(box, shown % rows, shown / rows);
    ++shown;
    // The pointer is not owned: the group box, a child of the dialog, deletes its check boxes, so
    // the list holds good as long as the dialog does.
    boxes_.emplace_back(attribute.bit, box);
  }
  layout->addWidget(group);
  if (database.protection.Protected()) {
    auto* note = new QLabel(QStringLiteral("The removal rule keeps this database (") +
                                QString::fromStdString(database.protection.Text()) +
                                QStringLiteral("); it cannot be made recyclable."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("buttons");
  buttons->button(QDialogButtonBox::Ok)->setObjectName("okButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

PropertiesDialog::~PropertiesDialog() = default;

// Adds a bit only where its box differs from the copy, to set or to clear but not to both. If the
// attributes were 0x0008 and the box of that bit is now unticked, clear gains 0x0008 and set gains
// nothing.
PropertyChange PropertiesDialog::Change() const {
  PropertyChange change;
  for (const auto& [bit, box] : boxes_) {
    const bool was = (database_.attributes & bit) != 0;
    if (box->isChecked() == was) continue;
    if (box->isChecked()) {
      change.attributes.set = static_cast<std::uint16_t>(change.attributes.set | bit);
    } else {
      change.attributes.clear = static_cast<std::uint16_t>(change.attributes.clear | bit);
    }
  }
  if (version_->value() != database_.version) {
    change.version = static_cast<std::uint16_t>(version_->value());
  }
  return change;
}

}  // namespace corvale
