/*
 * Keeps the program's settings as fields of one process-wide object, loaded once from an ini file
 * in the per-user data folder and written back through QSettings. The constructor reads each key
 * with its default, derives the shared data folder and the web links, puts in default paths, then
 * writes every field back with SaveAll. Getters and setters generated by the macros below guard
 * the fields with the mutex, and each setter writes its key as soon as the field changes.
 * WriteCopyWithoutSecrets copies a settings file with the password values blanked.
 */
#include "CAppSettings.h"

#include "MusicRecords.h"
#include "SystemHelpers.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>

#include <cstring>

namespace {
const char* const kWebHost = "https://www.tavrel.com";
// Keys whose values are the user's secrets, kept as entered.
const char* const kSecretKeys[] = {"Proxy_pass"};

// On a failed lookup this only logs and returns the string as the call left it; CreateFolder then
// skips an empty result.
QString SettingsFolder()
{
    QString folder;
    if (GetSpecialFolderPath(folder, kFolderAppData) != 0)
        qCritical() << "CAppSettings: no per-user data folder";
    return folder;
}

// The nonzero result is treated as an errno value for strerror; a failure is logged and never
// stops the caller.
void CreateFolder(const QString& folder, const char* what)
{
    if (folder.isEmpty())
        return;
    const int err = CreateDirectoryTree(folder.toUtf8().constData());
    if (err != 0)
        qCritical() << "CAppSettings: cannot create the" << what << "folder" << folder << ":" << strerror(err);
}

// The per-user data root without the program's subfolder.
QString GenericDataFolder()
{
    // Chopping by length assumes the per-user folder ends with kProgramSubFolder; on a failed
    // lookup the string is returned unchopped.
    QString folder;
    if (GetSpecialFolderPath(folder, kFolderAppData) == 0)
        folder.chop(int(strlen(kProgramSubFolder)));
    return folder;
}

bool SameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}
}  // namespace

// The object is never deleted and lives until the process ends.
CAppSettings* CAppSettings::GetInstance()
{
    // Created on the GUI thread at start-up before any other thread exists;
    // a function-local static also makes a racing first call safe.
    static CAppSettings* instance = new CAppSettings();
    return instance;
}

CAppSettings::CAppSettings()
{
    // The lock is held for the whole construction, so links are built with InitWebLinksLocked,
    // which takes no lock of its own.
    QMutexLocker guard(&lock);

    const QString folder = SettingsFolder();
    CreateFolder(folder, "settings");
    settings = new QSettings(folder + QLatin1Char('/') + QLatin1String(kFileName), QSettings::IniFormat);
    if (!settings)
        qFatal("create QSettings failed!");
    // Only logged: value() then hands back the defaults given below, so the program runs with
    // them.
    if (settings->status() != QSettings::NoError)
        qCritical() << "CAppSettings: cannot read" << settings->fileName() << "(status" << settings->status()
                    << "), going on with defaults";

    QSettings& s = *settings;
    // Today's date is the default update date, so a first run stamps today and SaveAll stores it.
    const QDate today = QDate::currentDate();
    preferenceIndex = s.value("Preference_Index", 0).toInt();
    logPath = s.value("Log_Path", QString()).toString();
    outputPath = s.value("Output_Path", QStringList()).toStringList();
    afterRecord = s.value("After_Record", 1).toInt();
    idMode = s.value("Id_Mode", 1).toInt();
    splitTime = s.value("Split_Time", 200).toInt();
    splitMode = s.value("Split_Mode", 1).toInt();
    filterTime = s.value("Filter_Time", 1).toInt();
    filterMode = s.value("Filter_Mode", 1).toInt();
    audioCodec = s.value("Audio_Codec", 0).toInt();
    bitRate = s.value("Bit_Rate", 192).toInt();
    sampleRate = s.value("Sample_Rate", 44100).toInt();
    taskStart = s.value("Task_Start", QTime()).toTime();
    taskDuration = s.value("Task_Duration", QTime()).toTime();
    deleteType = s.value("Delete_Type", 0).toInt();
    volumeValue = s.value("Volume_Value", 100).toInt();
    outputFileType = s.value("Output_File_Type", 0).toInt();
    logFilePos = s.value("Log_File_Pos", qint64(0)).toLongLong();
    // Key spellings such as Proxy_prot, b_proxy and DEVIC_ID are what existing files hold;
    // renaming one here loses the stored value.
    proxyEnabled = s.value("b_proxy", 0).toInt();
    proxyType = s.value("Proxy_type", 0).toInt();
    proxyHost = s.value("Proxy_host", QString()).toString();
    proxyPort = s.value("Proxy_prot", 0).toInt();
    proxyName = s.value("Proxy_name", QString()).toString();
    proxyPass = s.value("Proxy_pass", QString()).toString();
    userMail = s.value("User_Mail", QString()).toString();
    showMute = s.value("Show_Mute", 1).toInt();
    allowBlank = s.value("Allow_Blank", 0).toInt();
    // Language must be read before InitWebLinksLocked, which puts it into the user-guide and
    // support links.
    language = s.value("Language", QString()).toString();
    skin = s.value("Skin", 4).toInt();
    autoUpdate = s.value("Auto_update", 3).toInt();
    updateDays = s.value("Update_Days", 1).toInt();
    updateYear = s.value("Update_year", today.year()).toInt();
    updateMonth = s.value("Update_month", today.month()).toInt();
    updateDay = s.value("Update_day", today.day()).toInt();
    egInfo = s.value("Eg_info", QString()).toString();
    deviceId = s.value("DEVIC_ID", QString()).toString();
    recordMode = s.value("Record_Mode", -1).toInt();

    // The shared data folder is "<root>/Tavrel/Sonacap/dat", where root is the allusersprofile
    // variable if set, else the generic per-user data root.
    QString shared = qEnvironmentVariable("allusersprofile");
    if (shared.isEmpty())
        shared = GenericDataFolder();
    sharedDataFolder = shared + "/Tavrel/Sonacap/dat";
    // The link colour is not kept in the file and starts at 0 on every run.
    linkColorIndex = 0;

    InitWebLinksLocked();
    // SetDefaultPaths replaces the Log_Path, Task_Start and Task_Duration just read, so their
    // stored values do not outlast a restart.
    SetDefaultPaths();
    // Writes every field back so a new file holds all its keys; Language, Skin and User_Mail are
    // not among them and reach the file only through their setters.
    SaveAll();
}

void CAppSettings::SetDefaultPaths()
{
    logPath = SettingsFolder();
    CreateFolder(logPath, "data");

    QString music;
    // The music folder is added only when the lookup succeeds; cleanPath makes "/x/Music/" and
    // "/x/Music" count as the same entry.
    if (GetSpecialFolderPath(music, kFolderMusic) == 0) {
        // Only once: appending at every start would grow the list without end.
        bool present = false;
        for (const QString& entry : outputPath)
            present = present || SameFolder(entry, music);
        if (!present)
            outputPath.append(music);
        CreateFolder(music, "music");
    }

    // The scheduled task defaults to starting at 00:00:00 and lasting 15 seconds.
    taskStart = QTime(0, 0, 0, 0);
    taskDuration = QTime(0, 0, 15, 0);
}

// Takes no lock; its one caller here, the constructor, already holds it. QSettings may write the
// values to disk later rather than at each setValue.
void CAppSettings::SaveAll()
{
    QSettings& s = *settings;
    s.setValue("Log_Path", logPath);
    s.setValue("Record_Mode", recordMode);
    s.setValue("After_Record", afterRecord);
    s.setValue("Output_Path", outputPath);
    s.setValue("Id_Mode", idMode);
    s.setValue("Split_Time", splitTime);
    s.setValue("Split_Mode", splitMode);
    s.setValue("Volume_Value", volumeValue);
    s.setValue("Filter_Time", filterTime);
    s.setValue("Filter_Mode", filterMode);
    s.setValue("Audio_Codec", audioCodec);
    s.setValue("Bit_Rate", bitRate);
    s.setValue("Sample_Rate", sampleRate);
    s.setValue("Task_Start", taskStart);
    s.setValue("Task_Duration", taskDuration);
    s.setValue("Delete_Type", deleteType);
    s.setValue("DEVIC_ID", deviceId);
    s.setValue("Output_File_Type", outputFileType);
    s.setValue("b_proxy", proxyEnabled);
    s.setValue("Proxy_type", proxyType);
    s.setValue("Proxy_host", proxyHost);
    s.setValue("Proxy_prot", proxyPort);
    s.setValue("Proxy_name", proxyName);
    s.setValue("Proxy_pass", proxyPass);
    s.setValue("Log_File_Pos", logFilePos);
    s.setValue("Show_Mute", showMute);
    s.setValue("Allow_Blank", allowBlank);
    s.setValue("Preference_Index", preferenceIndex);
    s.setValue("Auto_update", autoUpdate);
    s.setValue("Update_Days", updateDays);
    s.setValue("Update_year", updateYear);
    s.setValue("Update_month", updateMonth);
    s.setValue("Update_day", updateDay);
    s.setValue("Eg_info", egInfo);
}

// Takes no lock of its own; every caller here holds it.
void CAppSettings::WriteValue(const char* key, const QVariant& value)
{
    settings->setValue(QLatin1String(key), value);
}

// Every field is read and written under `lock`; a setter also writes the ini.
#define SC_GETTER(Type, Name, field)  \
    Type CAppSettings::Get##Name()    \
    {                                 \
        QMutexLocker guard(&lock);    \
        return field;                 \
    }

#define SC_INT_GETTER(Name, field) SC_GETTER(int, Name, field)

// The field and the ini key take the same value, converted to QVariant for the file.
#define SC_SETTER(Name, Param, field, key)     \
    void CAppSettings::Set##Name(Param value)  \
    {                                          \
        QMutexLocker guard(&lock);             \
        field = value;                         \
        WriteValue(key, value);                \
    }

#define SC_INT_SETTER(Name, field, key) SC_SETTER(Name, int, field, key)

#define SC_TEXT_GETTER(Name, field) SC_GETTER(QString, Name, field)

#define SC_TEXT_SETTER(Name, field, key) SC_SETTER(Name, const QString&, field, key)

// The times are read through an out parameter; a null one is ignored.
#define SC_TIME_GETTER(Name, field)              \
    void CAppSettings::Get##Name(QTime* out)     \
    {                                            \
        QMutexLocker guard(&lock);               \
        if (out)                                 \
            *out = field;                        \
    }

#define SC_INT_SETTING(Name, field, key) SC_INT_GETTER(Name, field) SC_INT_SETTER(Name, field, key)
#define SC_TEXT_SETTING(Name, field, key) SC_TEXT_GETTER(Name, field) SC_TEXT_SETTER(Name, field, key)
#define SC_TIME_SETTING(Name, field, key) SC_TIME_GETTER(Name, field) SC_SETTER(Name, const QTime&, field, key)

// IdMode, AudioCodec, AutoUpdate and UpdateDays have getters only, and the proxy fields have
// setters only; the proxy is read back through GetProxyInfo.
SC_INT_SETTING(PreferenceIndex, preferenceIndex, "Preference_Index")
SC_INT_SETTING(RecordMode, recordMode, "Record_Mode")
SC_TEXT_SETTING(DeviceId, deviceId, "DEVIC_ID")
SC_INT_SETTING(AfterRecord, afterRecord, "After_Record")
SC_INT_GETTER(IdMode, idMode)
SC_INT_SETTING(SplitTime, splitTime, "Split_Time")
SC_INT_SETTING(SplitMode, splitMode, "Split_Mode")
SC_INT_SETTING(FilterTime, filterTime, "Filter_Time")
SC_INT_SETTING(FilterMode, filterMode, "Filter_Mode")
SC_INT_GETTER(AudioCodec, audioCodec)
SC_INT_SETTING(BitRate, bitRate, "Bit_Rate")
SC_INT_SETTING(SampleRate, sampleRate, "Sample_Rate")
SC_INT_SETTING(OutputFileType, outputFileType, "Output_File_Type")
SC_INT_SETTING(DeleteType, deleteType, "Delete_Type")
SC_INT_SETTING(VolumeValue, volumeValue, "Volume_Value")
SC_INT_SETTING(ShowMute, showMute, "Show_Mute")
SC_TEXT_SETTING(Language, language, "Language")
SC_INT_SETTING(Skin, skin, "Skin")
SC_TEXT_SETTING(UserMail, userMail, "User_Mail")
SC_INT_GETTER(AutoUpdate, autoUpdate)
SC_INT_GETTER(UpdateDays, updateDays)
SC_INT_SETTING(ProxyEnabled, proxyEnabled, "b_proxy")
SC_INT_SETTER(ProxyType, proxyType, "Proxy_type")
SC_TEXT_SETTER(ProxyHost, proxyHost, "Proxy_host")
SC_INT_SETTER(ProxyPort, proxyPort, "Proxy_prot")
SC_TEXT_SETTER(ProxyName, proxyName, "Proxy_name")
SC_TEXT_SETTER(ProxyPass, proxyPass, "Proxy_pass")

QString CAppSettings::GetLogPath()
{
    QMutexLocker guard(&lock);
    // The folder is created again on each call, so one removed while the program runs exists
    // before the caller writes to it.
    CreateFolder(logPath, "data");
    return logPath;
}

SC_GETTER(QStringList, OutputPath, outputPath)
SC_SETTER(OutputPath, const QStringList&, outputPath, "Output_Path")
SC_TIME_SETTING(TaskStart, taskStart, "Task_Start")
SC_TIME_SETTING(TaskDuration, taskDuration, "Task_Duration")

void CAppSettings::GetUpdateDate(int* year, int* month, int* day)
{
    QMutexLocker guard(&lock);
    // Each null pointer is skipped, so a caller may ask for only some of the parts.
    if (year)
        *year = updateYear;
    if (month)
        *month = updateMonth;
    if (day)
        *day = updateDay;
}

void CAppSettings::SetUpdateDate(int year, int month, int day)
{
    // All three parts change under one lock, so GetUpdateDate never returns a mix of an old and a
    // new date.
    QMutexLocker guard(&lock);
    updateYear = year;
    updateMonth = month;
    updateDay = day;
    WriteValue("Update_year", year);
    WriteValue("Update_month", month);
    WriteValue("Update_day", day);
}

void CAppSettings::GetProxyInfo(ProxyInfo* out)
{
    if (!out)
        return;
    // The struct is zeroed before the lock is taken; with a type of -1 or lower only the type is
    // filled and every other field stays zero.
    memset(out, 0, sizeof(*out));
    QMutexLocker guard(&lock);
    out->type = proxyType;
    if (proxyType <= -1)
        return;
    out->port = proxyPort;
    // Each string goes through CopyUtf8Field with the size of its fixed field.
    CopyUtf8Field(out->host, sizeof(out->host), proxyHost.toUtf8());
    CopyUtf8Field(out->user, sizeof(out->user), proxyName.toUtf8());
    CopyUtf8Field(out->password, sizeof(out->password), proxyPass.toUtf8());
}

void CAppSettings::InitWebLinks()
{
    QMutexLocker guard(&lock);
    InitWebLinksLocked();
}

void CAppSettings::InitWebLinksLocked()
{
    displayName = QStringLiteral("Tavrel Sonacap");
    productName = QStringLiteral("Sonacap");
    productShortName = QStringLiteral("Sonacap");
    const QString host = QLatin1String(kWebHost);
    // An empty language gives a link ending in "?lang="; SetLanguage does not rebuild the links,
    // which change only when InitWebLinks runs again.
    userGuideLink = host + "/sonacap/user-guide/?lang=" + language;
    homePageLink = host + "/sonacap/";
    supportLink = host + "/support/?lang=" + language;
}

int CAppSettings::GetLinkColorIndex()
{
    QMutexLocker guard(&lock);
    return linkColorIndex;
}

void CAppSettings::SetLinkColorIndex(int value)
{
    QMutexLocker guard(&lock);
    // Kept in memory only, never written to the ini.
    linkColorIndex = value;
}

SC_TEXT_GETTER(DisplayName, displayName)
SC_TEXT_GETTER(ProductName, productName)
SC_TEXT_GETTER(ProductShortName, productShortName)
SC_TEXT_GETTER(CurrentVersion, currentVersion)
SC_TEXT_GETTER(UserGuideLink, userGuideLink)
SC_TEXT_GETTER(HomePageLink, homePageLink)
SC_TEXT_GETTER(SupportLink, supportLink)
SC_TEXT_GETTER(SharedDataFolder, sharedDataFolder)

void CAppSettings::SetCurrentVersion(const QString& value)
{
    QMutexLocker guard(&lock);
    // Not stored: the version is empty until this is called in each run.
    currentVersion = value;
}

QString CAppSettings::GetFileName()
{
    QMutexLocker guard(&lock);
    return settings->fileName();
}

bool CAppSettings::WriteCopyWithoutSecrets(const QString& from, const QString& to)
{
    // Key by key through QSettings rather than line by line: the copy holds
    // exactly what the program reads from the file, however it was written
    // (quoted, continued over lines, the key written twice), so no way of
    // writing the password keeps it in the copy.
    const QSettings source(from, QSettings::IniFormat);
    // Only an access error stops the copy; a missing source reads as no keys and yields an empty
    // copy, and a format error still copies whatever keys were read.
    if (source.status() == QSettings::AccessError) {
        qWarning() << "CAppSettings: cannot read" << from;
        return false;
    }
    bool written = false;
    {
        // The block ends the QSettings object before the failure check, so its final write happens
        // before a failed copy is removed rather than recreating the file afterwards.
        QSettings copy(to, QSettings::IniFormat);
        // Drops any keys the destination already held, so only the source's keys remain.
        copy.clear();
        for (const QString& key : source.allKeys()) {
            bool secret = false;
            for (const char* name : kSecretKeys)
                secret = secret || key == QLatin1String(name);
            // A secret key stays in the copy with an empty value instead of being left out.
            copy.setValue(key, secret ? QVariant(QString()) : source.value(key));
        }
        copy.sync();
        written = copy.status() == QSettings::NoError;
    }
    if (!written) {
        qWarning() << "CAppSettings: cannot write the copy" << to;
        QFile::remove(to);
    }
    return written;
}
