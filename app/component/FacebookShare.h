#pragma once
// The "Share on Facebook" flow of the reading screens: confirm, log in when needed, open the share
// dialog with the app's fixed promotion, report the outcome in the message box. It never changes the
// screen it runs on and keeps no state between runs.

#include "platform/Social.h"

// Starts the flow; the reading screens call it from their share buttons.
void onShare();

// The fixed post (the reading itself is never shared).
platform::ShareContent sharePost();
