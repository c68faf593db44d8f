/*
 * Holds one process-wide observer pointer, swapped without a lock and never deleted here.
 */
#include "serial/line_observer.h"

namespace line_observer_detail {
LineObserver* installed = nullptr;
}

LineObserver* ObserveLines(LineObserver* observer) {
  LineObserver* previous = line_observer_detail::installed;
  line_observer_detail::installed = observer;
  return previous;
}
