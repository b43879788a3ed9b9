// Run state of the data-preparation program - slots and the reflection store.
#include "torqac/run_state.hpp"

#include <cstdlib>

#include "common/large_pages.hpp"

namespace torqac {

const char* const kStorageMessage = " ** Not enough memory to store reflections - increase MAXM or buy more RAM **";

InstructionSlots::InstructionSlots() {
  for (auto& slot : text) slot.assign(80, ' ');
}

bool InstructionSlots::given(int keyword) const {
  return text[static_cast<size_t>(keyword)].find_first_not_of(' ') != std::string::npos;
}

namespace {
// Columns are large and filled once from start to end: large pages save most of the cost of
// touching their memory for the first time.
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

template <class T>
void Column<T>::Free::operator()(T* p) const {
  std::free(p);
}

template <class T>
bool Column<T>::allocate(std::int64_t capacity) {
  data_.reset();
  const size_t needed = static_cast<size_t>(capacity + 1) * sizeof(T);
  const size_t alignment = needed >= kLargePage ? kLargePage : 64;
  const size_t bytes = (needed + alignment - 1) / alignment * alignment;
  void* memory = std::aligned_alloc(alignment, bytes);
  if (memory == nullptr) return false;
  if (alignment == kLargePage) torqa::prefer_large_pages(memory, bytes);
  data_.reset(static_cast<T*>(memory));
  return true;
}

template class Column<int>;
template class Column<float>;

bool DataSetArrays::allocate(std::int64_t new_capacity) {
  capacity = new_capacity;
  reflection_count = 0;
  bool ok = true;
  for (Column<int>* c : {&set_flag, &index_h, &index_k, &index_l, &order_or_alpha, &sort_work}) {
    ok = ok && c->allocate(new_capacity);
  }
  for (Column<float>* c : {&intensity, &f_plus, &f_minus, &half_plus_a, &half_minus_a, &half_plus_b,
                           &half_minus_b, &sigma, &sigma_mean, &epsilon_root, &norm_factor, &s_squared}) {
    ok = ok && c->allocate(new_capacity);
  }
  return ok;
}

}  // namespace torqac
