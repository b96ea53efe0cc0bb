#pragma once

// Publishes the session as it stands (server, user, password, login type,
// tokens and default options) to the other programs of the suite.
void handOverSession();
