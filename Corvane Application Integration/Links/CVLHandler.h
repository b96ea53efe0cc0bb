#pragma once

#include <QString>
#include <QStringList>

// Splits one "cvl:" document link into its fields:
//     cvl://dms=<server>&&lib=<library>&&num=<number>&&ver=<version>&&verb=<verb>
// Tokens are "<key>=<value>" joined by "&&"; keys are compared exactly and
// values are kept as the link writes them (no trimming, no decoding). The
// parser checks nothing against the server: every value is untrusted.
//
// One handler serves one link: Parse() never clears what an earlier call
// filled, and DocID keeps growing.
class CVLHandler {
public:
    // Longer links are refused unparsed; no real link comes near it.
    static constexpr qsizetype MaximumLinkLength = 64 * 1024;
    // A link longer than this shows in a log line as its start and its length.
    static constexpr qsizetype MaximumLoggedLength = 1024;
    // Tokens past this many are parsed without a line each.
    static constexpr qsizetype MaximumLoggedTokens = 128;

    // How a link shows in a log line: as it is, or when longer than
    // MaximumLoggedLength, its start followed by its length.
    static QString logged(const QString& link);

    QString Server() const { return m_server; }
    void setServer(const QString& value) { m_server = value; }
    QString Database() const { return m_database; }
    void setDatabase(const QString& value) { m_database = value; }
    QString DocumentNumber() const { return m_documentNumber; }
    void setDocumentNumber(const QString& value) { m_documentNumber = value; }
    QString DocumentVersion() const { return m_documentVersion; }
    void setDocumentVersion(const QString& value) { m_documentVersion = value; }
    QStringList DocID() const { return m_docID; }
    void setDocID(const QStringList& value) { m_docID = value; }
    QString Command() const { return m_command; }
    void setCommand(const QString& value) { m_command = value; }
    QString Action() const { return m_action; }
    void setAction(const QString& value) { m_action = value; }
    QString Suffix() const { return m_suffix; }
    void setSuffix(const QString& value) { m_suffix = value; }
    QString Verb() const { return m_verb; }
    void setVerb(const QString& value) { m_verb = value; }

    // The normalised verb; empty when the link has none.
    QString getVerb() const;
    // "<library>!<number>.<version>" when the link names library and number,
    // else the "docid" values when it names neither, else nothing.
    QStringList GetDocumentObjectID() const;
    // Fills the fields; false, with no field changed, when the text is not a
    // "cvl:" link or is longer than MaximumLinkLength.
    bool Parse(const QString& input);
    // Whether the fields suffice to send documents; `cvlLink` only shows in the log.
    bool SendDocument(const QString& cvlLink) const;
    // Whether the fields suffice to open one document; `cvlLink` only shows in the log.
    bool OpenDocument(const QString& cvlLink) const;

private:
    void parseTokens(const QStringList& parts);

    QString m_server;
    QString m_database;
    QString m_documentNumber;
    QString m_documentVersion;
    QStringList m_docID;
    QString m_command;
    QString m_action;
    QString m_suffix;
    QString m_verb;
};
