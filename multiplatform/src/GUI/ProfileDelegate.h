#pragma once

#include "ui_DialogProfile.h"

#include <QDialog>
#include <QStringList>

#include <json/json.h>
#include <string>

class DispatcherManager;

// The "Profile" dialog: edits one recipient profile and stores it through the profiles
// controller once the address check accepts its e-mail address.
class ProfileDelegate : public QDialog
{
    Q_OBJECT

public:
    ProfileDelegate(DispatcherManager *dispatcher, QWidget *parent);

    // Runs the dialog on a profile record; the record as held when the dialog closes.
    std::string showProfile(const std::string &profile);

    // The e-mail programs offered in the four boxes, in order.
    static QStringList applicationChoices();
    Ui_DialogProfile &form() { return m_ui; }

public slots:
    void saveProfile();

private:
    void updateFieldsContents(const Json::Value &profile);
    bool saveFieldsContents();
    void selectApplication(QComboBox *box, const std::string &value);

    Ui_DialogProfile m_ui;
    Json::Value m_profile;
    QStringList m_choices;
    DispatcherManager *m_dispatcher;
};
