#pragma once

#include <QPixmap>
#include <QString>

// One row of the resources window's file list: the file name, node id, node path and the
// source image (absent on rows appended after an import).
struct ResourcesFilesItem
{
    QString name;
    int id = 0;
    QString path;
    QPixmap image;
};
