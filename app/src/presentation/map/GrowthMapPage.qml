import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// The growth map: the course card of today's (or the next) lesson, the statistics, the five
// volumes, the units of the shown volume and their lessons; a lesson opens in a bottom sheet.
MtPageBackground {
    id: root
    objectName: "growth-map-page"

    // The route's arguments.
    property var userId: 0
    property var childId: undefined

    readonly property alias controller: controller
    readonly property alias lessonSheet: sheet
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 24, 8)

    GrowthMapController {
        id: controller
        userId: root.userId || 0
        childId: root.childId === undefined ? null : root.childId
        scope: AppContext.scope
        onNavigationRequested: location => root.navigationRequested(location)
    }

    MtTitleBar {
        id: titleBar
        objectName: "growth-map-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "成长地图"
        backVisible: false
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: nav.top

        BusyIndicator {
            objectName: "growth-map-loading"
            anchors.centerIn: parent
            running: visible
            visible: controller.loading
            Accessible.name: "加载中"
        }

        MtPanel {
            objectName: "growth-map-blocking-error"
            visible: !controller.loading && controller.error !== "" && !controller.hasVolume
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            padding: 24

            Column {
                width: parent.width
                spacing: 14
                MtGlyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    name: "cloud"
                    color: AppTheme.palette.mutedText
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "加载失败"
                }
                MtText {
                    objectName: "growth-map-blocking-error-text"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.error
                }
                MtPrimaryButton {
                    objectName: "growth-map-reload"
                    label: "重新加载"
                    glyph: "refresh"
                    onClicked: controller.reload()
                }
            }
        }

        MtRefreshFlickable {
            id: flick
            objectName: "growth-map-scroll"
            visible: !controller.loading && (controller.error === "" || controller.hasVolume)
            anchors.fill: parent
            contentHeight: content.height + root.insets.top + root.insets.bottom + 96
            onRefreshRequested: controller.reload()

            MtCenteredContent {
                id: content
                x: root.insets.left
                y: root.insets.top
                width: flick.width - root.insets.left - root.insets.right
                height: column.implicitHeight
                maxWidth: 760

                Column {
                    id: column
                    width: parent.width
                    spacing: 14

                    GrowthMapCourseCard {
                        width: parent.width
                        visible: controller.hasVolume
                        card: controller.courseCard
                        onRetry: controller.reload()
                        onContinueRequested: controller.openGlobalNext()
                    }

                    GrowthMapBand {
                        objectName: "growth-map-notice"
                        width: parent.width
                        visible: controller.notice !== ""
                        text: controller.notice
                        tone: "#D85C15"
                    }
                    GrowthMapBand {
                        objectName: "growth-map-error"
                        width: parent.width
                        visible: controller.error !== "" && controller.hasVolume
                        text: controller.error
                        tone: "#C62828"
                    }

                    MtPanel {
                        objectName: "growth-map-progress-summary"
                        visible: controller.hasVolume
                        width: parent.width
                        padding: 16

                        Column {
                            width: parent.width
                            spacing: 6
                            MtText {
                                text: "5 册 · 50 单元 · 500 课"
                                textStyle: AppTheme.text.titleLarge
                            }
                            MtText {
                                objectName: "growth-map-stats"
                                visible: controller.statsLine !== ""
                                width: parent.width
                                text: controller.statsLine
                                textStyle: AppTheme.text.bodyMedium
                            }
                            Row {
                                visible: controller.statsLine === ""
                                spacing: 6
                                MtGlyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18
                                    height: 18
                                    name: "cloud"
                                    color: AppTheme.palette.mutedText
                                    Accessible.ignored: true
                                }
                                MtText {
                                    objectName: "growth-map-stats-unavailable"
                                    text: "成长统计暂不可用"
                                    textStyle: AppTheme.text.bodyMedium
                                }
                            }
                        }
                    }

                    ListView {
                        id: strip
                        objectName: "growth-map-volumes"
                        visible: controller.hasVolume
                        width: parent.width
                        height: 92
                        orientation: ListView.Horizontal
                        spacing: 10
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: controller.volumes
                        delegate: T.Button {
                            id: tile
                            required property var modelData
                            objectName: "growth-map-volume-" + modelData.number
                            width: 116
                            height: 92
                            checkable: false
                            focusPolicy: Qt.StrongFocus
                            // Return, Enter and a screen reader press it as Space does.
                            Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                            Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                            Accessible.onPressAction: clicked()
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.accessibleName
                            Accessible.selected: modelData.selected
                            Accessible.selectable: true
                            onClicked: controller.selectVolume(modelData.number)
                            background: Rectangle {
                                radius: 18
                                color: tile.modelData.selected ? AppTheme.palette.primary : AppTheme.palette.surface
                                border.width: tile.visualFocus ? 2 : 1
                                border.color: tile.visualFocus ? AppTheme.palette.deepAccent : AppTheme.palette.outline
                            }
                            contentItem: Column {
                                spacing: 4
                                topPadding: 10
                                MtGlyph {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 24
                                    height: 24
                                    name: tile.modelData.glyph
                                    filled: tile.modelData.selected
                                    color: tile.modelData.selected ? "white" : AppTheme.palette.primary
                                    Accessible.ignored: true
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: tile.modelData.title
                                    color: tile.modelData.selected ? "white" : AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                    Accessible.ignored: true
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: tile.modelData.name
                                    color: tile.modelData.selected ? "white" : AppTheme.palette.secondaryText
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 12
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }

                    BusyIndicator {
                        objectName: "growth-map-volume-loading"
                        visible: controller.volumeLoading
                        running: visible
                        anchors.horizontalCenter: parent.horizontalCenter
                        Accessible.name: "加载中"
                    }

                    Column {
                        visible: controller.hasVolume && !controller.volumeLoading
                        width: parent.width
                        spacing: 10

                        MtText {
                            text: "当前单元"
                            textStyle: AppTheme.text.titleLarge
                            Accessible.role: Accessible.Heading
                        }
                        Flow {
                            objectName: "growth-map-units"
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: controller.units
                                T.Button {
                                    id: chip
                                    required property var modelData
                                    objectName: "growth-map-unit-" + modelData.number
                                    implicitWidth: chipLabel.implicitWidth + 28
                                    implicitHeight: 36
                                    focusPolicy: Qt.StrongFocus
                                    // Return, Enter and a screen reader press it as Space does.
                                    Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                                    Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                                    Accessible.onPressAction: clicked()
                                    Accessible.role: Accessible.Button
                                    Accessible.name: modelData.label
                                    Accessible.selected: modelData.selected
                                    Accessible.selectable: true
                                    onClicked: controller.selectUnit(modelData.number)
                                    background: Rectangle {
                                        radius: 18
                                        color: chip.modelData.selected ? AppTheme.palette.softPeach : AppTheme.palette.surface
                                        border.width: chip.visualFocus ? 2 : 1
                                        border.color: chip.modelData.selected || chip.visualFocus ? AppTheme.palette.primary
                                                                                                   : AppTheme.palette.outline
                                    }
                                    contentItem: Text {
                                        id: chipLabel
                                        text: chip.modelData.label
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                        color: chip.modelData.selected ? AppTheme.palette.deepAccent : AppTheme.palette.ink
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: 14
                                        font.weight: chip.modelData.selected ? Font.Bold : Font.Normal
                                    }
                                }
                            }
                        }

                        GrowthMapUnitCard {
                            width: parent.width
                            card: controller.unitCard
                            onLessonTapped: (unit, lesson) => sheet.openFor(unit, lesson)
                        }
                    }
                }
            }
        }

        Image {
            objectName: "growth-map-mascot"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 8
            anchors.bottomMargin: 4
            width: 108
            height: 108
            source: "assets/images/mascot/doudou_home_idle_v1.webp"
            sourceSize: Qt.size(216, 216)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            enabled: false
            Accessible.ignored: true
        }
    }

    GrowthMapLessonSheet {
        id: sheet
        controller: controller
    }

    AppBottomNav {
        id: nav
        objectName: "growth-map-nav"
        currentIndex: 3
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onNavigationRequested: (location) => root.navigationRequested(location)
    }
}
