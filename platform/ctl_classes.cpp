// The window classes the layer provides itself: the controls and the dialog class.
#include "platform/user_internal.h"

void RegisterBuiltInClasses() {}
