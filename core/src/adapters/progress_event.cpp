#include "adapters/progress_event.h"
