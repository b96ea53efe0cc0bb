#pragma once

#include <QString>

// Names that arrive from the server or from a link become one entry of a
// folder only through here: no "/", NUL or other control character (the
// direction controls included) can reach the path, no name can be "." or "..",
// so the path never leaves its folder, and no name is longer than a file
// system takes.
class SafeFileName {
public:
    SafeFileName() = delete;

    // The most bytes (UTF-8) a name of a folder entry may take.
    static constexpr qsizetype kMaximumBytes = 255;

    // The name with every "/", NUL and other control character (the direction
    // marks, embeddings, overrides and isolates included) replaced by
    // "_"; "." and ".." become "_" and "__". Any other name, the empty one
    // included, stays as it is.
    static QString of(const QString& name);

    // `stem` followed by `tail`, made safe as above, with the stem shortened
    // (never inside a character) so that the whole fits kMaximumBytes. The
    // tail is kept whole unless it alone is too long.
    static QString fitted(const QString& stem, const QString& tail);

    // `name` made safe and fitted, its extension (from its last "." on, unless
    // the name starts there) kept whole; `reservedBytes` stay free for what a
    // writer adds to the name.
    static QString fittedName(const QString& name, qsizetype reservedBytes = 0);

    // The path of the entry fittedName(`name`) directly inside `folder`; an
    // empty name gives the entry "_".
    static QString pathIn(const QString& folder, const QString& name);
};
