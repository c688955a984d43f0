#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace corvane {

// The HTTP upload protocol spoken in both directions of fast mode.

inline constexpr auto kUploadPath = "/upload";
inline constexpr auto kTokenHeader = "x-corvane-token";
inline constexpr auto kFileNameB64Header = "x-corvane-filename-b64";
inline constexpr auto kFileNameHeader = "x-corvane-filename";
inline constexpr auto kJsonContentType = "application/json; charset=utf-8";

// Stage labels of the receiving side, in the order an upload passes them.
// A phone reads them, and the failure detail below, in a failure reply: they
// are wire text and stay beside the codec that writes them, not in the log's
// catalog (the log line of a failed upload only repeats the detail).
inline constexpr auto kStageRequest = "요청 확인";
inline constexpr auto kStageFileName = "파일명 확인";
inline constexpr auto kStageSaveFolder = "저장 폴더 확인";
inline constexpr auto kStageSaveFile = "파일 저장";
inline constexpr auto kStageReply = "응답 생성";
// The file name of a failure report before the name was cleaned.
inline constexpr auto kUnknownFileName = "알 수 없음";

// The name header's value: UTF-8 in URL-safe Base64, padded.
QString encodeFileNameHeader(const QString &name);

// The inverse, for either Base64 alphabet (mixed too); none when value is
// absent or empty, not padded Base64 (length a multiple of four, "=" only
// filling the last group, no other character, no white space), or not strict
// UTF-8.
std::optional<QString> decodeFileNameHeader(const std::optional<QString> &value);

// The protocol's headers of an upload, for the upload client: the encoded
// name header, then the token header when the token is not empty.
QList<std::pair<QByteArray, QByteArray>> uploadRequestHeaders(const QString &fileName, const std::optional<QString> &token);

// The plain name header: "+" is a space, then percent escapes as UTF-8; value
// exactly as received when an escape is broken or the bytes are not UTF-8.
QString safeUriDecode(const QString &value);

// The name the sender asked for: the decoded name header, else the decoded
// plain header, else "received.bin". Not yet cleaned.
QString requestedFileName(const std::optional<QString> &encodedHeader, const std::optional<QString> &plainHeader);

// Admission: a POST whose token header equals the current upload token
// (none while the server is stopped), compared in constant time.
bool admitsUpload(const QString &method, const std::optional<QString> &token, const std::optional<QString> &currentToken);

// Reply bodies: {"ok":true,"name":…} and {"ok":false,"detail":…,"stage":…,"file_name":…}.
QByteArray uploadSuccessBody(const QString &savedName);
QByteArray uploadFailureBody(const QString &stage, const QString &fileName, const QString &errorDescription);
// "고속 수신 실패(<stage>, 파일명: <file name>): <description>"
QString uploadFailureDetail(const QString &stage, const QString &fileName, const QString &errorDescription);

// Why an upload failed, for the log: for the platform errors an upload meets
// (the phone hung up or went quiet, receiving stopped, a malformed request, a
// file that cannot be written) a short Korean cause with the error's code in
// parentheses; any other error as describeError gives it.
QString uploadFailureCause(const std::exception &error);

// A fresh upload token: sixteen decimal digits from the system's secure source.
QString newUploadToken();

// Equality whose running time does not depend on where two secrets differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace corvane
