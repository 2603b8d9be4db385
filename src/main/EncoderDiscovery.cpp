/*
 * Turns the encoder's folder and file name settings into one path to run, and turns the outcome of
 * a library probe into the user's warning text. The functions keep no state between calls; the
 * path depends on the current folder and on which files exist at that moment.
 */
#include "main/EncoderDiscovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kavoth {

const QString kEncoderKey = QStringLiteral("SOFTWARE\\Kavoth\\Kavoth MP3 Encoder");
const QString kDefaultEncoderFolder = QStringLiteral(".\\");
const QString kDefaultEncoderProgram = QStringLiteral("KavothLameEncoderLimited.exe");
const QString kDefaultEncoderLibrary = QStringLiteral("kvfhgenct.dll");

namespace {

// Resolves a relative path against the current folder and leaves an absolute one as it is; a
// folder of that name does not count.
bool IsExistingFile(const QString& path) {
    const QFileInfo info(QDir::current(), path);
    return info.isFile();
}

} // namespace

QString EncoderProgramPath(QString folder, const QString& fileName) {
    QString program;
    if (folder.isEmpty()) {
        program = fileName;
    } else {
        // Backslashes go first, so that the loop and the comparison below see one kind of
        // separator: ".\" becomes "./", then ".", and then the running program's folder. The size
        // check keeps a lone "/" from being trimmed to nothing.
        folder.replace(u'\\', u'/');
        while (folder.size() > 1 && folder.endsWith(u'/')) {
            folder.chop(1);
        }
        if (folder == ".") {
            folder = QCoreApplication::applicationDirPath();
        }
        program = folder + "/" + fileName;
    }
    // When neither name exists, the configured one is returned, ".exe" included.
    if (!IsExistingFile(program) && program.endsWith(".exe", Qt::CaseInsensitive)) {
        const QString native = program.chopped(4);
        if (IsExistingFile(native)) {
            return native;
        }
    }
    return program;
}

const QStringList& EncoderEntryPoints() {
    static const QStringList names = {"EncOpen",
                                      "EncEncode",
                                      "EncGetSupportedFormatList",
                                      "EncSetOutputFormat",
                                      "EncGetCurrentConfiguration",
                                      "EncSetConfiguration",
                                      "EncGetVBRIndexTable",
                                      "EncClose",
                                      "EncIsValid"};
    return names;
}

QString EncoderLibraryWarning(const QString& library, const std::optional<QStringList>& missing) {
    if (!missing || missing->isEmpty()) {
        return QString();
    }
    return "Kavoth MP3 Encoder failed to load the file " + library +
           ".\n\rPlease reinstall Kavoth MP3 Encoder.";
}

} // namespace kavoth
