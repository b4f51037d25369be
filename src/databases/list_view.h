// What removing a database needs of the window's list: a refresh, and its current row.
#pragma once

namespace corvale {

class DatabaseListView {
 public:
  virtual ~DatabaseListView() = default;
  virtual void RefreshList() = 0;
  // The highlighted row; row r shows directory position r.
  virtual int CurrentRow() const = 0;
  virtual void SetCurrentRow(int row) = 0;
};

// The view in use; a front end without a list installs one that does nothing.
DatabaseListView& ListView();
void SetListView(DatabaseListView* view);

}  // namespace corvale
