import QtQuick
import Mingtu

// A plain page for a location whose screen is still to come: its title on a panel with the
// mascot, and the bottom bar when the page has a destination (`navIndex` 0 to 4, -1 for none).
MtPageBackground {
    id: root
    objectName: "placeholder-page"

    property string title
    property int navIndex: -1
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(Window.width, nav.visible ? nav.height + 16 : 16)

    Item {
        id: body
        objectName: "placeholder-body"
        anchors.fill: parent
        anchors.leftMargin: root.insets.left
        anchors.rightMargin: root.insets.right
        anchors.topMargin: root.insets.top
        anchors.bottomMargin: root.insets.bottom

        MtCenteredContent {
            anchors.fill: parent

            MtPanel {
                objectName: "placeholder-panel"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                padding: 28

                Column {
                    width: parent.width
                    spacing: 12

                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        source: "assets/images/mascot/doudou_home_idle_v1.webp"
                        width: 116
                        height: 116
                        sourceSize: Qt.size(232, 232)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                        Accessible.ignored: true
                    }
                    MtText {
                        objectName: "placeholder-title"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.title
                        textStyle: AppTheme.text.headlineLarge
                    }
                    MtText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "这一页正在准备中，很快就能用啦。"
                        textStyle: AppTheme.text.bodyMedium
                    }
                }
            }
        }
    }

    AppBottomNav {
        id: nav
        visible: root.navIndex >= 0
        currentIndex: root.navIndex
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onNavigationRequested: (location) => root.navigationRequested(location)
    }
}
