// The store's databases as a table model, and the proxy that sorts and filters them for
// the main window's view. The model holds one ListedDatabase a row, in directory order;
// the view shows them through the proxy, so a row of the view is no position: commands
// take the databases of the selected rows by DatabaseKey and find them again after every
// edit.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <vector>

#include "databases/listing.h"

namespace corvale {

// What a database is known by across edits: the directory holds one database of a name,
// type and creator, and its position changes whenever one before it comes or goes.
struct DatabaseKey {
  std::string name;
  std::string type;
  std::string creator;
  friend bool operator==(const DatabaseKey&, const DatabaseKey&) = default;
};
DatabaseKey KeyOf(const ListedDatabase& db);

// The size as the table shows it: the bytes in the locale's grouping, then a short form
// ("1,234 (1.2 KB)"; "412" alone below a kilobyte).
QString SizeText(std::uint32_t bytes, const QLocale& locale = QLocale());
// A Palm time in the locale's short date and time form; empty for 0 (never set).
QString PalmTimeText(std::uint32_t palmTime, const QLocale& locale = QLocale());

class DatabaseTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    PositionColumn,
    NameColumn,
    TypeColumn,
    CreatorColumn,
    VersionColumn,
    AttributesColumn,
    RecordsColumn,
    SizeColumn,
    KindColumn,
    CreatedColumn,
    ModifiedColumn,
    ColumnCount
  };
  // The value a column sorts by (numbers as numbers, dates as Palm times).
  static constexpr int SortRole = Qt::UserRole;
  // The database's directory position, from 1, in every column.
  static constexpr int PositionRole = Qt::UserRole + 1;

  explicit DatabaseTableModel(QObject* parent = nullptr);

  // Shows these databases (ListedDatabases(): directory order).
  void SetDatabases(std::vector<ListedDatabase> databases);
  const std::vector<ListedDatabase>& Databases() const { return databases_; }
  // The row of the database with this key; -1 when the store holds none.
  int RowOf(const DatabaseKey& key) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ListedDatabase> databases_;
  QIcon protectedIcon_;
};

// Sorts by the column's SortRole (the position column gives back the store's order) and
// keeps the rows whose name, type or creator holds the filter text, ignoring case.
class DatabaseFilterModel final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit DatabaseFilterModel(QObject* parent = nullptr);
  void SetFilterText(const QString& text);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  QString filter_;
};

// A padlock: the mark of a database that the removal rule keeps.
QIcon ProtectedIcon();

}  // namespace corvale
