import QtQuick
import Mingtu

// A rounded box with a thin border and a soft shadow, filled with `gradient` when one is given
// (the colour is then ignored) and with `color` otherwise; the content sits inside the padding.
Item {
    id: root

    default property alias content: inner.data
    property real padding: 20
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    property color color: AppTheme.palette.surface
    property color borderColor: AppTheme.palette.outline
    property real borderWidth: 1
    property Gradient gradient: null
    property real radius: 24

    readonly property Item firstChild: inner.children.length > 0 ? inner.children[0] : null
    implicitWidth: (firstChild ? firstChild.implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: (firstChild ? firstChild.implicitHeight : 0) + topPadding + bottomPadding

    // The soft shadow: two faint, slightly larger shapes below the face.
    Rectangle {
        anchors.fill: face
        anchors.margins: -3
        anchors.topMargin: 4
        anchors.bottomMargin: -10
        radius: root.radius + 4
        color: Qt.rgba(AppTheme.palette.deepAccent.r, AppTheme.palette.deepAccent.g, AppTheme.palette.deepAccent.b, 0.035)
    }
    Rectangle {
        anchors.fill: face
        anchors.margins: -1
        anchors.topMargin: 2
        anchors.bottomMargin: -4
        radius: root.radius + 1
        color: Qt.rgba(AppTheme.palette.deepAccent.r, AppTheme.palette.deepAccent.g, AppTheme.palette.deepAccent.b, 0.05)
    }

    Rectangle {
        id: face
        objectName: "panel-face"
        anchors.fill: parent
        radius: root.radius
        color: root.color
        gradient: root.gradient
        border.color: root.borderColor
        border.width: root.borderWidth
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: root.leftPadding
        anchors.rightMargin: root.rightPadding
        anchors.topMargin: root.topPadding
        anchors.bottomMargin: root.bottomPadding
    }
}
