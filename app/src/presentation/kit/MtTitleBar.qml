import QtQuick
import Mingtu

// A page's title bar: the title centred in the app bar's style and, when `backVisible`, a round
// back arrow on the left (named "返回" for assistive technology) that emits `back`.
Rectangle {
    id: root

    property string title
    property bool backVisible: true
    property string backName: "返回"
    signal back()

    height: 60
    color: AppTheme.theme.appBar.background
    z: 1

    MtDrawnButton {
        id: backButton
        objectName: root.objectName + "-back"
        visible: root.backVisible
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        Accessible.name: root.backName
        onClicked: root.back()
        background: Rectangle {
            radius: 24
            color: backButton.down ? AppTheme.palette.softPeach : "transparent"
            border.width: backButton.visualFocus ? 2 : 0
            border.color: AppTheme.palette.primary
        }
        contentItem: Item {
            MtGlyph {
                anchors.centerIn: parent
                width: 24
                height: 24
                name: "arrowLeft"
                color: AppTheme.palette.ink
            }
        }
    }

    MtText {
        objectName: root.objectName + "-title"
        anchors.centerIn: parent
        text: root.title
        textStyle: AppTheme.theme.appBar.textStyle
        Accessible.role: Accessible.Heading
    }
}
