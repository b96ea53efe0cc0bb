#pragma once

// Where a URL that reaches a program came from. The desktop hands a program
// the links of its schemes, which any page or document can carry: such a URL
// asks for nothing but what a link may ask for. A client of the program's URL
// channel that sends a URL directly, as an automation run does, is a process
// of the same user and may ask for more.
enum class UrlSource { Desktop, Client };
