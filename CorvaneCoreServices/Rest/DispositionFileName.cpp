/*
 * Derives a download's file name from its Content-Disposition value, falling back on the caller's
 * name when the value has no plain "filename=" parameter. The fallback is rewritten as such a
 * parameter, so both cases go through the same parsing, character check and stripping.
 */
#include "Rest/DispositionFileName.h"

#include "Session/SourceLog.h"
#include "Session/Global.h"

#include <algorithm>

namespace {

const QString kFileNameParameter = QStringLiteral("filename=");

// Both path separators are in the set, so a name holding one counts as invalid and is not taken
// for a path.
bool hasInvalidCharacter(const QString& name)
{
    static const QString invalid = QStringLiteral("\"\\/?<>:*|");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return invalid.contains(c); });
}

}  // namespace

DispositionFileName::Name DispositionFileName::read(const QString& disposition, const QString& unicodeFileName,
                                                    const QString& unicodeFileExt, const QString& documentID,
                                                    const Rules& rules)
{
    QString value = disposition;
    // The match is literal: a value with only the encoded form "filename*=" does not contain
    // "filename=" and takes the fallback too.
    if (!value.contains(kFileNameParameter)) {
        const QString unicodeFullFileName = unicodeFileName + '.' + unicodeFileExt;
        SourceLog::write(rules.unicodeNoticeLead + "***Filename is unicode. unicodeFullFileName : " +
                                 unicodeFullFileName,
                             LogLevel::Debug, rules.tag, rules.where);
        value = kFileNameParameter + unicodeFullFileName;
    }
    // Drops what precedes the parameter: "attachment; filename=a.pdf; size=5" leaves
    // "filename=a.pdf" and " size=5" as the parts to read.
    const QString tail = value.mid(value.indexOf(kFileNameParameter));
    const Global::FileNameAndExtension pair = Global::getFileNameAndFileExtension(tail.split(';'));
    Name name{pair.fileName, pair.fileExtension};
    SourceLog::write("ContentDisposition - filename: " + tail + " pairName: " + name.fileName +
                             " fileExt: " + name.fileExtension,
                         LogLevel::Info, rules.tag, rules.where);

    if (hasInvalidCharacter(name.fileName)) {
        const QStringList parts = documentID.split('!');
        if (parts.size() == 2) {
            SourceLog::write("WARNING: file name \"" + name.fileName + "\" has invalid charater. Document ID " +
                                     parts[1] + " will be used instead",
                                 LogLevel::Debug, rules.tag, rules.where);
            // For the id "LIB!123.2" and the extension "pdf" the name becomes "123.2.pdf".
            name.fileName = parts[1] + '.' + name.fileExtension;
        }
    }
    // Comes after the replacement, so a name made from the document id is stripped as well. The
    // extension field is left as it was read.
    if (rules.stripSpecialCharacters && Global::hasSpecialCharacters(name.fileName))
        name.fileName = Global::stripSpecialCharacters(name.fileName);
    return name;
}
