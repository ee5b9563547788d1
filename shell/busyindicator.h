#pragma once

#include <QWidget>

// The busy indicator: an arc that turns by steps (AniWaitStep sets its
// angle); it does not animate on its own, so a blocked main thread shows
// as a still indicator.
class BusyIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double RotationAngle READ RotationAngle WRITE SetRotationAngle)
public:
    explicit BusyIndicator(QWidget *parent = nullptr);

    double RotationAngle() const { return m_angle; }
    void SetRotationAngle(double a);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_angle = 0;
};
