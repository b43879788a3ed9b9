// Large pages - the hint that a large array is about to be filled, so that its first touch
// costs one fault per large page instead of one per small page.
#pragma once
#include <cstddef>

namespace torqa {

// Asks the system to back the whole large pages inside [start, start + bytes) with large
// pages where it offers them; no effect elsewhere. Contents are unchanged.
void prefer_large_pages(void* start, std::size_t bytes);

}  // namespace torqa
