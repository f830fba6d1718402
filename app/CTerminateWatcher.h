#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (a logout, a shutdown, `kill`) into a Qt signal on the GUI
// thread, so the program can end as it ends when the user closes it: the
// song being recorded finished and stored first. The handler only writes a
// byte into a pipe; everything else happens in the event loop.
//
// Thread contract: one object at a time, made and destroyed on the GUI
// thread; the signal handler touches nothing but the pipe's write end.
class CTerminateWatcher : public QObject
{
    Q_OBJECT
public:
    // Installs the handler; the default action comes back on destruction.
    explicit CTerminateWatcher(QObject* parent = nullptr);
    ~CTerminateWatcher() override;

    // Whether a SIGTERM was received (and the signal given) since the watch
    // began: one that came while no window was there to end, or before the
    // event loop ran, must still end the program.
    bool Requested() const { return m_requested; }

signals:
    // Once per SIGTERM received (several quick ones may come as one).
    void Terminated();

private:
    void ReadPipe();

    QSocketNotifier* m_notifier = nullptr;
    bool m_requested = false;
};
