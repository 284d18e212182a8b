/*
 * Instantiates the object pool and its wrapper once for Event2D vectors.
 */
#include "tavrion/TrObjectPool.h"

namespace tavrion {

TrObjectPoolBase::~TrObjectPoolBase() = default;

template class TrObjectPool<std::vector<Event2D>>;
template class TrObjectPoolWrapper<std::vector<Event2D>>;

} // namespace tavrion
