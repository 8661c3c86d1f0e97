import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// The parent centre, the one page the eye-care gate never covers: a spinner until the account's
// PIN is read, then the lock (set the PIN on the first visit, enter it on later ones), and once
// unlocked three tabs: the learning report, the children (with the family's management and
// signing out) and the eye-care settings. The figures are loaded as soon as the page opens, even
// before it is unlocked.
MtPageBackground {
    id: root
    objectName: "parent-page"

    // The route's argument.
    property var userId: 0
    readonly property string title: "家长中心"

    readonly property alias lock: lock
    readonly property alias settings: settings
    readonly property alias report: report
    readonly property alias family: family
    readonly property alias messageBar: messageBar
    // 0 学习报告, 1 孩子管理, 2 护眼设置.
    property int currentTab: 0
    // Side by side from this width on.
    readonly property bool wide: width >= 840

    signal navigationRequested(string location)

    ParentLockController {
        id: lock
        userId: root.userId || 0
        scope: AppContext.scope
        onMessage: text => messageBar.show(text)
    }

    EyeCareSettingsController {
        id: settings
        userId: root.userId || 0
        scope: AppContext.scope
        onMessage: text => messageBar.show(text)
    }

    PracticeSheetController {
        id: practiceSheet
        scope: AppContext.scope
        onMessage: text => messageBar.show(text)
    }

    FamilyController {
        id: family
        userId: root.userId || 0
        scope: AppContext.scope
        onMessage: text => messageBar.show(text)
    }

    ParentReportController {
        id: report
        userId: root.userId || 0
        scope: AppContext.scope
        onNavigationRequested: location => root.navigationRequested(location)
    }

    BusyIndicator {
        objectName: "parent-pin-loading"
        anchors.centerIn: parent
        visible: !lock.pinLoaded
        running: visible
        Accessible.name: "加载中"
    }

    Rectangle {
        id: titleBar
        objectName: "parent-title-bar"
        visible: lock.pinLoaded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60
        color: AppTheme.theme.appBar.background
        z: 1

        MtText {
            objectName: "parent-title"
            anchors.centerIn: parent
            text: root.title
            textStyle: AppTheme.theme.appBar.textStyle
            Accessible.role: Accessible.Heading
        }
    }

    ParentLockView {
        objectName: "parent-lock"
        visible: lock.pinLoaded && !lock.unlocked
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: nav.top
        controller: lock
    }

    Item {
        id: unlockedBody
        objectName: "parent-unlocked"
        visible: lock.unlocked
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: nav.top

        Rectangle {
            id: tabBar
            objectName: "parent-tabs"
            anchors.left: parent.left
            anchors.right: parent.right
            height: 56
            color: AppTheme.theme.appBar.background
            Accessible.role: Accessible.PageTabList
            Accessible.name: "家长中心"

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 640)
                height: parent.height

                Repeater {
                    model: [
                        { key: "report", label: "学习报告", glyph: "barChart" },
                        { key: "children", label: "孩子管理", glyph: "family" },
                        { key: "eye-care", label: "护眼设置", glyph: "eye" }
                    ]

                    delegate: T.AbstractButton {
                        id: tab
                        required property int index
                        required property var modelData
                        readonly property bool selected: root.currentTab === index

                        objectName: "parent-tab-" + modelData.key
                        width: parent.width / 3
                        height: parent.height
                        focusPolicy: Qt.StrongFocus
                        // Return, Enter and a screen reader press it as Space does.
                        Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                        Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                        Accessible.onPressAction: clicked()
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.label
                        Accessible.selected: selected
                        onClicked: root.currentTab = index

                        background: Rectangle {
                            color: tab.down ? AppTheme.palette.softPeach : "transparent"
                            border.width: tab.visualFocus ? 2 : 0
                            border.color: AppTheme.palette.primary

                            Rectangle {
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width * 0.6
                                height: 3
                                radius: 1.5
                                color: AppTheme.palette.primary
                                visible: tab.selected
                            }
                        }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 6
                                MtGlyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 20
                                    height: 20
                                    name: tab.modelData.glyph
                                    filled: tab.selected
                                    color: tab.selected ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tab.modelData.label
                                    color: tab.selected ? AppTheme.palette.deepAccent : AppTheme.palette.secondaryText
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: tab.selected ? Font.Bold : Font.Medium
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: AppTheme.theme.divider.thickness
                color: AppTheme.theme.divider.foreground
            }
        }

        ParentReportTab {
            objectName: "parent-report-tab"
            practiceSheet: practiceSheet
            visible: root.currentTab === 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabBar.bottom
            anchors.bottom: parent.bottom
            controller: report
            wide: root.wide
        }

        ParentChildrenTab {
            objectName: "parent-children-tab"
            visible: root.currentTab === 1
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabBar.bottom
            anchors.bottom: parent.bottom
            controller: report
            family: family
            wide: root.wide
        }

        ParentEyeCareTab {
            objectName: "parent-eye-care-tab"
            userId: root.userId
            visible: root.currentTab === 2
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabBar.bottom
            anchors.bottom: parent.bottom
            controller: settings
        }
    }

    AppBottomNav {
        id: nav
        visible: lock.pinLoaded
        currentIndex: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onNavigationRequested: location => root.navigationRequested(location)
    }

    MtMessageBar {
        id: messageBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: nav.visible ? nav.top : parent.bottom
    }
}
