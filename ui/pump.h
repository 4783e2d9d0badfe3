#pragma once
// Dispatches every waiting message of the thread and returns when the queue is empty.
void PumpMessages();
