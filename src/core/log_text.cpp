/*
 * Builds the Korean wording of log and error lines, one function per line. The functions keep no
 * state and write nothing: each returns a new string, and the caller decides where it goes. Most
 * join a fixed text with the values passed in, which are inserted as they are, while byte counts
 * go through formatBytes(). Several texts state an outcome, such as data discarded or a transfer
 * stopped, so they are true only if the caller has really done that.
 */
#include "core/log_text.h"

#include "core/file_size_formatter.h"

namespace corvane::logtext {

namespace {

// The shared form for a file with its size: "a.txt" and 1536 give "a.txt (1.5 KB)".
QString sized(const QString &name, qint64 bytes)
{
    return name + QStringLiteral(" (") + formatBytes(bytes) + QLatin1Char(')');
}

} // namespace

// Says that the unreadable file has been moved away and that defaults are in use, so it belongs
// after the move, with the new file's name.
QString settingsFileSetAside(const QString &asideFile)
{
    return QStringLiteral("설정 파일을 읽을 수 없어 옮겨 두고 기본값으로 시작합니다: ") + asideFile;
}

QString settingStoreFailed(const QString &failure)
{
    return QStringLiteral("설정 저장 실패: ") + failure;
}

QString sendingAdapterState(const QString &state)
{
    return QStringLiteral("송신 Bluetooth 상태: ") + state;
}

// Unlike the line for the sending adapter, this one does not name its role; the bare "Bluetooth
// 상태" means the receiving side.
QString receivingAdapterState(const QString &status)
{
    return QStringLiteral("Bluetooth 상태: ") + status;
}

QString adapterRechecked(const QString &status)
{
    return QStringLiteral("Bluetooth 상태 다시 확인: ") + status;
}

QString bluetoothInitFailed(const QString &error)
{
    return QStringLiteral("Bluetooth 초기화 실패: ") + error;
}

QString bluetoothReceiveInitFailed()
{
    return QStringLiteral("Bluetooth 수신 기능을 초기화하지 못했습니다.");
}

// Lists the programs that were tried, separated by commas in parentheses.
QString bluetoothSettingsToolMissing(const QStringList &programs)
{
    return QStringLiteral("Bluetooth 설정 열기 실패: 설정 도구를 찾지 못했습니다 (") + programs.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

QString bluetoothSettingsOpenFailed(const QString &failure)
{
    return QStringLiteral("Bluetooth 설정 열기 실패: ") + failure;
}

QString bluetoothSettingsOpenRequested()
{
    return QStringLiteral("Bluetooth 설정 열기 요청");
}

QString bluetoothUnusable()
{
    return QStringLiteral("Bluetooth를 사용할 수 없습니다.");
}

QString checkBluetoothState()
{
    return QStringLiteral("Bluetooth 상태를 확인해주세요.");
}

QString clearingOldServices()
{
    return QStringLiteral("기존 Bluetooth 서비스 정리 중");
}

QString registeringReceiveService()
{
    return QStringLiteral("파일 수신 Bluetooth 서비스 등록 중");
}

QString startingAdvertising()
{
    return QStringLiteral("Bluetooth 광고 시작 중");
}

// Also an instruction: it tells the user to pick this name on the phone, so it has to be the name
// the phone displays.
QString receivingStarted(const QString &deviceName)
{
    return QStringLiteral("수신 대기 시작: 폰에서 \"") + deviceName + QStringLiteral("\"을 선택하세요.");
}

QString receivingStartFailed(const QString &error)
{
    return QStringLiteral("수신 대기 시작 실패: ") + error;
}

QString receivingStopped()
{
    return QStringLiteral("수신 대기 중지");
}

QString receivingStopFailed(const QString &error)
{
    return QStringLiteral("수신 대기 중지 실패: ") + error;
}

QString receivingAutoStarted()
{
    return QStringLiteral("앱 시작 시 PC 수신 자동 활성화");
}

QString fastWifiMode()
{
    return QStringLiteral("고속 Wi-Fi 전송 모드");
}

QString standardBluetoothMode()
{
    return QStringLiteral("일반 Bluetooth 전송 모드");
}

QString fastHandshakeHandedOut()
{
    return QStringLiteral("고속 수신 연결 정보를 모바일 앱에 전달했습니다.");
}

QString standardHandshakeHandedOut()
{
    return QStringLiteral("일반 Bluetooth 수신 모드를 모바일 앱에 전달했습니다.");
}

QString handshakeReadFailed(const QString &failure)
{
    return QStringLiteral("Bluetooth 읽기 응답 실패: ") + failure;
}

// Does not use sized(), because the parentheses go on after the size to say that the connection
// broke and the data was discarded. The size is what had arrived, not what was announced: 1048576
// gives "1.0 MB".
QString receiveInterrupted(const QString &name, qint64 receivedBytes)
{
    return QStringLiteral("수신 중단: ") + name + QStringLiteral(" (") + formatBytes(receivedBytes)
           + QStringLiteral(" 받음, 연결이 끊겨 폐기)");
}

QString receiveQueueOverflow(const QString &what)
{
    return QStringLiteral("수신 대기열 초과로 전송 중단: ") + what;
}

// Announces that the file goes to the temporary folder instead, so it reports a fallback and not a
// lost file; fileSaveFailed() has the wording without one.
QString saveFallsBackToTemporary(const QString &error)
{
    return QStringLiteral("저장 실패, 임시 폴더에 저장합니다: ") + error;
}

QString receiveHeaderUnreadable(const QString &error)
{
    return QStringLiteral("수신 헤더 읽기 실패: ") + error;
}

QString metadataFileSkipped(const QString &name)
{
    return QStringLiteral("시스템 메타데이터 파일 건너뜀: ") + name;
}

// The size is the one announced for the file, as nothing need have arrived yet.
QString receiveStarted(const QString &name, qint64 announcedBytes)
{
    return QStringLiteral("수신 시작: ") + sized(name, announcedBytes);
}

QString receiveFinished(const QString &name)
{
    return QStringLiteral("수신 완료: ") + name;
}

QString fileSaveFailed(const QString &error)
{
    return QStringLiteral("파일 저장 실패: ") + error;
}

QString fastReceiveNoAddress()
{
    return QStringLiteral("고속 수신 대기 불가: Wi-Fi 주소를 찾지 못했습니다.");
}

QString fastReceiveReady()
{
    return QStringLiteral("고속 수신 준비 완료");
}

QString fastReceiveServerStopped(const QString &failure)
{
    return QStringLiteral("고속 수신 서버 종료: ") + failure;
}

QString fastReceiveFinished(const QString &savedName)
{
    return QStringLiteral("고속 수신 완료: ") + savedName;
}

// Returns a bare clause without prefix or full stop, ready to be set into another line. The codes
// are matched exactly, and an unlisted one gives an empty string, so the caller has to be ready
// for that.
QString uploadFailureCauseWords(const QString &code)
{
    struct Cause
    {
        QLatin1String code;
        const char16_t *words;
    };
    // Latin-1 views and UTF-16 literals let the table be built at compile time; a QString is made
    // only for the matching row.
    static constexpr Cause kCauses[] = {
        {QLatin1String("connection-closed"), u"휴대폰이 연결을 끊었습니다"},
        {QLatin1String("http-body-stalled"), u"휴대폰에서 데이터가 더 오지 않습니다"},
        {QLatin1String("upload-server-closed"), u"수신을 멈춰 업로드를 끊었습니다"},
        {QLatin1String("http-bad-body"), u"휴대폰이 보낸 데이터 형식이 잘못되었습니다"},
        {QLatin1String("http-duplicate-header"), u"휴대폰이 보낸 요청 헤더가 잘못되었습니다"},
    };
    for (const Cause &cause : kCauses) {
        if (code == cause.code)
            return QString::fromUtf16(cause.words);
    }
    return {};
}

// Puts the readable system message first and the code after it in parentheses.
QString uploadFileUnsavable(const QString &systemMessage, const QString &code)
{
    return QStringLiteral("파일을 저장하지 못했습니다: ") + systemMessage + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString folderPickerOpened()
{
    return QStringLiteral("저장 폴더 선택 창 열기");
}

QString folderPickCancelled()
{
    return QStringLiteral("저장 폴더 선택 취소");
}

QString saveFolderChanged(const QString &folder)
{
    return QStringLiteral("저장 폴더 변경: ") + folder;
}

QString folderPickFailed(const QString &error)
{
    return QStringLiteral("저장 폴더 선택 실패: ") + error;
}

// The full-sentence wording for the error line; folderPickFailed() is the short form of the same
// failure.
QString folderPickFailedShown(const QString &error)
{
    return QStringLiteral("저장 폴더를 선택하지 못했습니다: ") + error;
}

QString saveFolderUnreachable(const QString &error)
{
    return QStringLiteral("저장 폴더 접근 실패: ") + error;
}

QString temporarySaveFolderUsed(const QString &folder)
{
    return QStringLiteral("임시 저장 폴더 사용: ") + folder;
}

QString autoStartFailed(const QString &error)
{
    return QStringLiteral("자동 시작 설정 실패: ") + error;
}

QString homeNotFound()
{
    return QStringLiteral("HOME 경로를 찾을 수 없습니다.");
}

QString autoStartRegistered()
{
    return QStringLiteral("자동 시작 등록 완료");
}

QString autoStartRemoved()
{
    return QStringLiteral("자동 시작 해제 완료");
}

QString phoneScanUnavailable()
{
    return QStringLiteral("모바일 검색 불가: Bluetooth 상태를 확인해주세요.");
}

QString phoneScanStarted()
{
    return QStringLiteral("모바일 수신 장치 검색 시작");
}

QString phoneScanFailed(const QString &failure)
{
    return QStringLiteral("모바일 검색 실패: ") + failure;
}

QString phoneScanStopped()
{
    return QStringLiteral("모바일 검색 중지");
}

QString phoneFound(const QString &label)
{
    return QStringLiteral("모바일 수신 장치 발견: ") + label;
}

QString noFileSelected()
{
    return QStringLiteral("전송할 파일을 먼저 선택해주세요.");
}

// One wording covers both a missing and an unreadable file, so the line does not tell which it
// was.
QString fileSkipped(const QString &path)
{
    return QStringLiteral("파일 건너뜀 (없거나 읽을 수 없음): ") + path;
}

// The number is followed directly by the Korean counter: 3 files to "Phone" give "3개 파일, Phone".
QString sendStarted(qsizetype fileCount, const QString &phoneLabel)
{
    return QStringLiteral("전송 시작: ") + QString::number(fileCount) + QStringLiteral("개 파일, ") + phoneLabel;
}

QString sendStoppingScan()
{
    return QStringLiteral("전송 준비: 모바일 검색 중지");
}

QString sendConnecting(const QString &phoneLabel)
{
    return QStringLiteral("전송 준비: 모바일 연결 시도 (") + phoneLabel + QLatin1Char(')');
}

QString phoneConnected(const QString &phoneLabel)
{
    return QStringLiteral("모바일 연결됨: ") + phoneLabel;
}

QString sendCheckingServices()
{
    return QStringLiteral("전송 준비: 모바일 서비스 확인");
}

QString transferCharacteristicMissing()
{
    return QStringLiteral("전송용 GATT characteristic을 찾지 못했습니다.");
}

// States that the transfer was stopped without switching to ordinary Bluetooth. If such a fallback
// is ever added, this text and fastWifiSendFailed() must change with it.
QString fastWifiConnectFailed()
{
    return QStringLiteral("고속 Wi-Fi 연결 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다.");
}

// Shown through formatBytes(), so a packet of 512 bytes reads "512 B".
QString sendReady(qint64 packetBytes)
{
    return QStringLiteral("전송 준비 완료: 패킷 크기 ") + formatBytes(packetBytes);
}

QString fastWifiSendFailed()
{
    return QStringLiteral("고속 Wi-Fi 전송 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다.");
}

QString selectionSent(qsizetype fileCount)
{
    return QStringLiteral("선택 파일 전송 완료: ") + QString::number(fileCount) + QStringLiteral("개");
}

QString sendCancelled(const QString &name)
{
    return QStringLiteral("전송 취소: ") + name;
}

QString selectionSendFailed(const QString &failure)
{
    return QStringLiteral("선택 파일 전송 실패: ") + failure;
}

QString phoneDisconnectFailed(const QString &failure)
{
    return QStringLiteral("모바일 연결 해제 실패: ") + failure;
}

QString fileSendStarted(const QString &name, qint64 bytes)
{
    return QStringLiteral("파일 전송 시작: ") + sized(name, bytes);
}

QString fileSent(const QString &name)
{
    return QStringLiteral("파일 전송 완료: ") + name;
}

// This and the next three lines share the opening "고속 전송 불가" and differ in the cause: no record, a
// malformed one, a phone in standard mode, or a record lacking host and port.
QString phoneRecordEmpty()
{
    return QStringLiteral("고속 전송 불가: 모바일에서 연결 정보를 받지 못했습니다.");
}

QString phoneRecordNotAnObject()
{
    return QStringLiteral("고속 전송 불가: 모바일 연결 정보 형식이 올바르지 않습니다.");
}

QString phoneRecordNotFast()
{
    return QStringLiteral("고속 전송 불가: 모바일 앱이 일반 Bluetooth 모드로 응답했습니다.");
}

QString phoneRecordNoAddress()
{
    return QStringLiteral("고속 전송 불가: 모바일 연결 정보에 host/port가 없습니다.");
}

QString readingPhoneRecord()
{
    return QStringLiteral("고속 전송 확인: 모바일 연결 정보 읽기");
}

QString fastSendUsing(const QString &host)
{
    return QStringLiteral("고속 전송 사용: ") + host;
}

QString phoneRecordReadFailed(const QString &failure)
{
    return QStringLiteral("고속 전송 정보 확인 실패: ") + failure;
}

QString httpSendStarted(const QString &name, qint64 bytes)
{
    return QStringLiteral("고속 HTTP 전송 시작: ") + sized(name, bytes);
}

// Takes host, port and path already joined into one string.
QString httpConnecting(const QString &hostPortPath)
{
    return QStringLiteral("고속 HTTP 연결 시도: ") + hostPortPath;
}

QString httpConnected(const QString &name)
{
    return QStringLiteral("고속 HTTP 연결 완료: ") + name;
}

QString httpUploadStarted(const QString &name, qint64 bytes)
{
    return QStringLiteral("고속 HTTP 업로드 시작: ") + sized(name, bytes);
}

QString httpResponse(int status, const QString &body)
{
    // The separator is added only with a body: 200 and "ok" give "HTTP 200 / ok", while an empty
    // body leaves "HTTP 200".
    return QStringLiteral("고속 HTTP 응답 수신: HTTP ") + QString::number(status)
           + (body.isEmpty() ? QString() : QStringLiteral(" / ") + body);
}

QString httpSent(const QString &name)
{
    return QStringLiteral("고속 HTTP 전송 완료: ") + name;
}

QString httpSendFailed(UploadStage stage, const QString &name, const QString &failure)
{
    QString stageName;
    // Names the stage at which the upload failed. There is no default, so compilers can warn when
    // a new stage has no name; without one the place in the line would stay blank.
    switch (stage) {
    case UploadStage::Prepare:
        stageName = QStringLiteral("연결 준비");
        break;
    case UploadStage::Connect:
        stageName = QStringLiteral("HTTP 연결");
        break;
    case UploadStage::Send:
        stageName = QStringLiteral("파일 읽기/전송");
        break;
    case UploadStage::Response:
        stageName = QStringLiteral("응답 확인");
        break;
    }
    // Stage and file name share one pair of parentheses ahead of the cause, as in "(HTTP 연결, 파일명:
    // a.txt): " and then the failure.
    return QStringLiteral("고속 HTTP 전송 실패(") + stageName + QStringLiteral(", 파일명: ") + name + QStringLiteral("): ") + failure;
}

// The shorter form for a failure, with neither stage nor file name.
QString httpUploadFailed(const QString &failure)
{
    return QStringLiteral("고속 HTTP 업로드 실패: ") + failure;
}

} // namespace corvane::logtext
