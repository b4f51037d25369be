/*
 * Turns a list of databases into table cells, and sorts and filters those cells for a view.
 * SetDatabases replaces the whole list, and data() then answers each cell from it: readable text
 * for display, raw values for sorting, and the directory position from whichever column is asked.
 * The proxy keeps no copy of the databases; its filter and its comparison read the model through
 * these roles. A change to what a role returns therefore changes the order or the filtering as
 * well.
 */
#include "ui/database_table.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <utility>

#include "databases/attributes.h"
#include "ui/form_look.h"

namespace corvale {

DatabaseKey KeyOf(const ListedDatabase& db) { return {db.name, db.type, db.creator}; }

QString SizeText(std::uint32_t bytes, const QLocale& locale) {
  QString exact = NumberText(bytes, locale);
  if (bytes < 1024) return exact;
  // The short form divides by 1024 and keeps one decimal: 1536 bytes give 1.5 in the larger unit,
  // after the exact count.
  return exact + QStringLiteral(" (") +
         locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat) +
         QStringLiteral(")");
}

QString PalmTimeText(std::uint32_t palmTime, const QLocale& locale) {
  if (palmTime == 0) return {};
  // The handheld keeps local time and no zone: shown as it stands, never converted.
  const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
  // The value counts seconds from the start of 1904, so 86400 gives midnight on 2 January 1904.
  // Reckoning in UTC keeps daylight saving shifts out of the sum.
  return locale.toString(epoch.addSecs(palmTime), QLocale::ShortFormat);
}

QIcon ProtectedIcon() {
  QIcon icon;
  for (const int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 16 by 16 grid; unit is 1 for the small pixmap and 2 for the
    // large one, so both get the same shape.
    const qreal unit = size / 16.0;
    // The shackle, then the body with its keyhole.
    painter.setPen(QPen(QColor(90, 90, 90), 1.6 * unit));
    painter.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, so this is the upper half of the ellipse.
    // It ends at height 6, where the two straight sides begin; they run to 8, and the body, drawn
    // later from 7.5 down, covers their ends.
    painter.drawArc(QRectF(4.5 * unit, 1.5 * unit, 7 * unit, 9 * unit), 0, 180 * 16);
    painter.drawLine(QPointF(4.5 * unit, 6 * unit), QPointF(4.5 * unit, 8 * unit));
    painter.drawLine(QPointF(11.5 * unit, 6 * unit), QPointF(11.5 * unit, 8 * unit));
    painter.setPen(QPen(QColor(120, 80, 0), unit));
    painter.setBrush(QColor(230, 170, 30));
    painter.drawRoundedRect(QRectF(2.5 * unit, 7.5 * unit, 11 * unit, 7.5 * unit), unit, unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 60, 0));
    painter.drawEllipse(QPointF(8 * unit, 10.5 * unit), 1.3 * unit, 1.3 * unit);
    painter.drawRect(QRectF(7.4 * unit, 10.5 * unit, 1.2 * unit, 2.8 * unit));
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

DatabaseTableModel::DatabaseTableModel(QObject* parent)
    : QAbstractTableModel(parent), protectedIcon_(ProtectedIcon()) {}

void DatabaseTableModel::SetDatabases(std::vector<ListedDatabase> databases) {
  // The reset makes views and the proxy drop their indexes and read everything again, so a row
  // number kept from before must be looked up anew with RowOf.
  beginResetModel();
  databases_ = std::move(databases);
  endResetModel();
}

int DatabaseTableModel::RowOf(const DatabaseKey& key) const {
  for (std::size_t row = 0; row < databases_.size(); ++row) {
    if (KeyOf(databases_[row]) == key) return static_cast<int>(row);
  }
  return -1;
}

int DatabaseTableModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows: Qt asks with a valid parent for the children of a cell, and the
  // answer must be 0.
  return parent.isValid() ? 0 : static_cast<int>(databases_.size());
}

int DatabaseTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant DatabaseTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(databases_.size())) return {};
  const ListedDatabase& db = databases_[static_cast<std::size_t>(index.row())];
  const QLocale locale;
  // Answered before any column is looked at, because lessThan asks for it from whichever column is
  // being sorted.
  if (role == PositionRole) return db.position;
  if (role == Qt::TextAlignmentRole) {
    switch (index.column()) {
      case PositionColumn:
      case VersionColumn:
      case RecordsColumn:
      case SizeColumn:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      default:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
  // Only the icon and the tooltip differ for a protected database; for other roles the name cell
  // goes on to the common code below.
  if (index.column() == NameColumn && db.protection.Protected()) {
    if (role == Qt::DecorationRole) return protectedIcon_;
    if (role == Qt::ToolTipRole) {
      return QStringLiteral("Cannot be removed: ") + QString::fromStdString(db.protection.Text());
    }
  }
  if (role == Qt::ToolTipRole && index.column() == AttributesColumn && db.attributes != 0) {
    // The bits as stored, for a reader who compares them with another tool.
    return QStringLiteral("0x") +
           QString::number(db.attributes, 16).rightJustified(4, '0').toUpper();
  }
  if (role != Qt::DisplayRole && role != SortRole) return {};
  // Numbers and times sort by their raw values, since as text "10" would come before "9". A time
  // of 0, shown as an empty cell, sorts as the smallest. Columns without a separate sort value use
  // their shown text for both roles.
  const bool sort = role == SortRole;
  switch (index.column()) {
    case PositionColumn:
      return sort ? QVariant(db.position) : QVariant(locale.toString(db.position));
    case NameColumn:
      return DisplayText(db.name);
    case TypeColumn:
      return DisplayText(db.type);
    case CreatorColumn:
      return DisplayText(db.creator);
    case VersionColumn:
      return sort ? QVariant(db.version) : QVariant(QString::number(db.version));
    case AttributesColumn:
      return QString::fromStdString(AttributeText(db.attributes));
    case RecordsColumn:
      return sort ? QVariant(db.records) : QVariant(locale.toString(db.records));
    case SizeColumn:
      return sort ? QVariant(db.size) : QVariant(SizeText(db.size, locale));
    case KindColumn:
      return QString::fromLatin1(db.Kind());
    case CreatedColumn:
      return sort ? QVariant(db.created) : QVariant(PalmTimeText(db.created, locale));
    case ModifiedColumn:
      return sort ? QVariant(db.modified) : QVariant(PalmTimeText(db.modified, locale));
    default:
      return {};
  }
}

QVariant DatabaseTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // The titles are matched to columns by index alone, so they must stay in the order of the Column
  // enum; a column added there needs its title at the same place here.
  static const char* const titles[ColumnCount] = {"#",       "Name",       "Type",    "Creator",
                                                  "Version", "Attributes", "Records", "Size",
                                                  "Kind",    "Created",    "Modified"};
  if (section < 0 || section >= ColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(titles[section]);
  if (role == Qt::ToolTipRole) {
    switch (section) {
      case PositionColumn:
        return QStringLiteral("Position in the store; sorting by it gives back the store's order");
      case RecordsColumn:
        return QStringLiteral(
            "Records of a record database (PDB), resources of a resource "
            "database (PRC)");
      case SizeColumn:
        return QStringLiteral("Bytes in the ROM: the free space that removing it gives back");
      case KindColumn:
        return QStringLiteral("PRC: resource database; PDB: record database");
      default:
        return {};
    }
  }
  return {};
}

DatabaseFilterModel::DatabaseFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(DatabaseTableModel::SortRole);
  setSortCaseSensitivity(Qt::CaseInsensitive);
}

void DatabaseFilterModel::SetFilterText(const QString& text) {
  // Unchanged text returns early, which spares a new pass over all the rows.
  if (text == filter_) return;
  filter_ = text;
  invalidateFilter();
}

bool DatabaseFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (filter_.isEmpty()) return true;
  for (const int column : {DatabaseTableModel::NameColumn, DatabaseTableModel::TypeColumn,
                           DatabaseTableModel::CreatorColumn}) {
    const QModelIndex index = sourceModel()->index(sourceRow, column, sourceParent);
    // Matches the text as displayed, not the stored bytes, and one matching column is enough. The
    // filter is a plain substring: "mem" keeps a row named "MemoDB".
    if (index.data(Qt::DisplayRole).toString().contains(filter_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

bool DatabaseFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(DatabaseTableModel::SortRole);
  const QVariant b = right.data(DatabaseTableModel::SortRole);
  // Text is compared without regard to case, so "memo" and "Memo" count as equal and fall through
  // to the position, as equal numbers do. Two databases of 412 bytes at positions 3 and 7 compare
  // with 3 as the lesser.
  if (a.typeId() == QMetaType::QString) {
    const int order = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    if (order != 0) return order < 0;
  } else if (a != b) {
    return QVariant::compare(a, b) == QPartialOrdering::Less;
  }
  // Equal values keep the store's order.
  return left.data(DatabaseTableModel::PositionRole).toUInt() <
         right.data(DatabaseTableModel::PositionRole).toUInt();
}

}  // namespace corvale
