#pragma once

#include <QIcon>
#include <QTimer>
#include <QWidget>

// The program's own images (wizard/resources, drawn for it): button icons and the busy
// indicator. Main thread.

enum TImage { imHome, imSettings, imProgress };

QIcon ImageIcon(TImage AImage);

// The busy indicator: the progress image turned one step at a time while running.
class TProgressAnimation : public QWidget {
public:
    explicit TProgressAnimation(QWidget* AParent = nullptr);
    void Start();
    void Stop();
    bool Running() const { return FTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QTimer FTimer;
    int FStep = 0;
};
