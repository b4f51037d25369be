/*
 * Holds a pointer to the list view in use, which it does not own; setting null brings back the
 * default, which keeps a row but shows nothing.
 */
#include "databases/list_view.h"

namespace corvale {
namespace {

class NoListView final : public DatabaseListView {
 public:
  void RefreshList() override {}
  int CurrentRow() const override { return row_; }
  void SetCurrentRow(int row) override { row_ = row; }

 private:
  int row_ = 1;
};

NoListView noView;
DatabaseListView* installed = &noView;

}  // namespace

DatabaseListView& ListView() { return *installed; }
void SetListView(DatabaseListView* view) { installed = view != nullptr ? view : &noView; }

}  // namespace corvale
