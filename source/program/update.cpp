/*
 * Fetches the newest release's version from the update server and decides whether a downloaded
 * installer may be used. In check, a usable key makes the signature file decide the version, which
 * must then beat the running one before the platform's trust check has the last word. The
 * verification itself rebuilds the signed text from the parsed fields, checks the signature over
 * it, and then compares the installer's hash. Failures in the installer checks come back as reason
 * texts, while the version query throws. The web requests and the hashing block the calling
 * thread.
 */
#include "program/update.h"

#include "molviToolLib/data.h"
#include "molviToolLib/error.h"
#include "molviToolLib/info.h"
#include "molviToolLib/log.h"
#include "molviToolLib/web.h"
#include "molvi_config.h"
#include "platform/platform.h"
#include "program/program.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <sodium.h>

namespace molvi {

// Throws when there is no response or no string "version" in the document; `index` is written
// last, so those failures leave the caller's value untouched.
QString Program::getNewestVersion(Json *index) const {
    const std::optional<Response> response = Web::getUrl(UPDATE_URL, Info::REQUEST_HEADER(), Timeout(15, 30));
    if (!response)
        throw Error(QStringLiteral("无法连接到%1").arg(UPDATE_URL));
    const Json document = response->json();
    if (!document.is_object() || !document.contains("version") || !document["version"].is_string())
        throw Error(QStringLiteral("更新信息中没有版本号"));
    const QString version = json::toQString(document["version"].get<std::string>());
    log.info(QStringLiteral("服务器最新版本：%1").arg(version));
    if (index)
        *index = document;
    return version;
}

namespace installer {

namespace {

// Used both to recognise a signature file and to build the signed text, so changing it invalidates
// every signature already made.
const QByteArray kHeader = QByteArrayLiteral("molvi-installer-signature-1");

// Accepts lower case only, which lets the digest be compared byte for byte with the output of
// toHex().
bool isHex(const QByteArray &text, int length) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    return text.size() == length && hex.match(QString::fromLatin1(text)).hasMatch();
}

std::optional<QByteArray> fileSha256(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取安装包%1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device in chunks, so a large installer is never held in memory whole; false means
    // the end was not reached.
    if (!hash.addData(&file)) {
        *error = QStringLiteral("无法读取安装包%1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    return hash.result().toHex();
}

} // namespace

Trust builtTrust() {
    return {QByteArrayLiteral(MOLVI_INSTALLER_PUBLIC_KEY),
            QByteArrayLiteral(MOLVI_INSTALLER_SIGNER_THUMBPRINT)};
}

// Lower-cases first, so a key may be written in upper case, unlike the digest and signature
// fields.
bool isKey(const QByteArray &publicKeyHex) {
    return isHex(publicKeyHex.toLower(), 2 * crypto_sign_PUBLICKEYBYTES);
}

bool canVerify(const Trust &trust) {
#ifdef _WIN32
    if (!trust.signerThumbprint.trimmed().isEmpty())
        return true;
#endif
    return isKey(trust.publicKey);
}

Outcome<QString> check(const QString &path, const QString &url, const Trust &trust, const QString &offered) {
    if (!canVerify(trust))
        return Outcome<QString>::failure(QStringLiteral("程序没有有效的安装包公钥"));
    // The offered version counts only when there is no usable key; otherwise the signed one
    // replaces it below.
    QString version = offered;
    if (isKey(trust.publicKey)) {
        const std::optional<Response> signature =
            Web::getUrl(url + QStringLiteral(".sig"), Info::REQUEST_HEADER(), Timeout(15, 30));
        // Any other status could carry an error page, which must not be parsed as a signature.
        if (!signature || signature->statusCode != 200)
            return Outcome<QString>::failure(QStringLiteral("无法下载签名文件%1.sig").arg(url));
        QString reason;
        const std::optional<QString> signedVersion = verify(path, signature->body, trust.publicKey, &reason);
        if (!signedVersion)
            return Outcome<QString>::failure(reason);
        version = *signedVersion;
    }
    try {
        // Getting the running version back means the installer is not newer: with 5.2.0 running, a
        // signed 5.2.0 is refused.
        if (Data::compareVersionCode(version, program.VERSION) == program.VERSION)
            return Outcome<QString>::failure(
                QStringLiteral("安装包版本%1不比当前版本%2新").arg(version, program.VERSION));
    } catch (const std::exception &error) {
        return Outcome<QString>::failure(QString::fromUtf8(error.what()));
    }
    // Runs even after a good signature file, so both checks must pass.
    const platform::Status trusted =
        platform::verifyTrust(path.toStdString(), trust.signerThumbprint.trimmed().toStdString());
    if (!trusted)
        return Outcome<QString>::failure(
            QStringLiteral("系统签名校验未通过：%1").arg(QString::fromStdString(trusted.error)));
    return version;
}

// Must reproduce the signer's bytes exactly, including the final line end.
QByteArray signedMessage(const QString &version, const QByteArray &sha256Hex) {
    return kHeader + "\nversion: " + version.toUtf8() + "\nsha256: " + sha256Hex + "\n";
}

std::optional<QString> verify(const QString &file, const QByteArray &signatureText,
                              const QByteArray &publicKeyHex, QString *error) {
    QString ignored;
    if (!error)
        error = &ignored;
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) {
        *error = QStringLiteral("签名库无法初始化");
        return std::nullopt;
    }
    // fromHex skips characters that are not hex, so the size alone proves little and isKey must
    // look at the text too.
    const QByteArray key = QByteArray::fromHex(publicKeyHex);
    if (!isKey(publicKeyHex) || key.size() != crypto_sign_PUBLICKEYBYTES) {
        *error = QStringLiteral("程序没有有效的安装包公钥");
        return std::nullopt;
    }
    // Exactly four lines, in order; a line end after the last is allowed.
    QList<QByteArray> lines = signatureText.split('\n');
    // "a\n" splits into "a" and an empty entry; only one such entry is dropped, so a second line
    // end leaves five lines and is refused.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const auto value = [&lines](int index, const QByteArray &name) -> std::optional<QByteArray> {
        const QByteArray prefix = name + ": ";
        if (index >= lines.size() || !lines.at(index).startsWith(prefix))
            return std::nullopt;
        return lines.at(index).mid(prefix.size());
    };
    const std::optional<QByteArray> version = value(1, "version");
    const std::optional<QByteArray> digest = value(2, "sha256");
    const std::optional<QByteArray> signature = value(3, "signature");
    // The comparisons are exact: a file with "\r\n" line ends fails at the header.
    if (lines.size() != 4 || lines.first() != kHeader || !version || !digest || !signature ||
        !isHex(*digest, 64) || !isHex(*signature, 2 * crypto_sign_BYTES)) {
        *error = QStringLiteral("签名文件格式错误");
        return std::nullopt;
    }
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    const QString signedVersion = QString::fromUtf8(*version);
    if (!dotted.match(signedVersion).hasMatch()) {
        *error = QStringLiteral("签名文件中的版本号%1无效").arg(signedVersion);
        return std::nullopt;
    }
    const QByteArray message = signedMessage(signedVersion, *digest);
    const QByteArray raw = QByteArray::fromHex(*signature);
    // Comes before the hash comparison because the digest means nothing until the signature covers
    // it.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(raw.constData()),
                                    reinterpret_cast<const unsigned char *>(message.constData()),
                                    static_cast<unsigned long long>(message.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData())) != 0) {
        *error = QStringLiteral("签名无效");
        return std::nullopt;
    }
    const std::optional<QByteArray> actual = fileSha256(file, error);
    if (!actual)
        return std::nullopt;
    if (*actual != *digest) {
        *error = QStringLiteral("安装包内容与签名不符");
        return std::nullopt;
    }
    return signedVersion;
}

} // namespace installer

} // namespace molvi
