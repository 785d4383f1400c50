/*
 * A placeholder Qt Test program whose single, empty test passes.
 */
#include <QtTest>

class FormTest : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(FormTest)
#include "FormTest.moc"
