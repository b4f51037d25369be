// The Properties dialog of one database: its attribute bits as check boxes (those an
// edit may change; the resource and open bits are shown but stay as they are) and its
// version. OK hands back the change; the window makes it through SetDatabaseProperties,
// as `corvale-cli set` does, and records it as one step to undo.
//
// Object names: "propertiesDialog", "attribute<word>Box" (for instance
// "attributebackupBox"), "versionBox", "buttons" with its "okButton".
#pragma once

#include <QDialog>
#include <vector>

#include "databases/listing.h"
#include "databases/properties.h"

class QCheckBox;
class QSpinBox;

namespace corvale {

class PropertiesDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PropertiesDialog)

 public:
  explicit PropertiesDialog(const ListedDatabase& database, QWidget* parent = nullptr);
  ~PropertiesDialog() override;

  // The bits to set and clear and the version, as the dialog now shows them.
  PropertyChange Change() const;

 private:
  ListedDatabase database_;
  std::vector<std::pair<std::uint16_t, QCheckBox*>> boxes_;
  QSpinBox* version_ = nullptr;
};

}  // namespace corvale
