/*
 * Defines the shared thumbnail map and the mutex paired with it.
 */
#include "values/covers.h"

namespace zentar {

std::map<std::string, Thumb> covers;
std::mutex coversMu;

}  // namespace zentar
