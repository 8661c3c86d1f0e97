import QtQuick
import QtQuick.Controls
import Mingtu

// The learn hub: today's lesson (its course, its three characters and which are learned, where
// the child goes on, the reviews waiting) and the way into the learn session, which stays at the
// bottom of the window with the way to the map while the lesson scrolls above it.
MtPageBackground {
    id: root
    objectName: "learn-hub-page"

    // The route's arguments.
    property var userId: 0
    property var childId: undefined
    property var selection: null
    property string selectionError: ""

    readonly property alias controller: controller
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 36, 8)

    LearnHubController {
        id: controller
        userId: root.userId || 0
        childId: root.childId === undefined ? null : root.childId
        selection: root.selection === undefined ? null : root.selection
        selectionError: root.selectionError
        scope: AppContext.scope
        onNavigationRequested: location => root.navigationRequested(location)
    }

    MtTitleBar {
        id: titleBar
        objectName: "learn-hub-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "今日识字课"
        onBack: controller.goBack()
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "learn-hub-loading"
            anchors.centerIn: parent
            running: visible
            visible: controller.loading
            Accessible.name: "加载中"
        }

        MtPanel {
            objectName: "learn-hub-error"
            visible: !controller.loading && controller.error !== ""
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
                    objectName: "learn-hub-error-text"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.error
                }
                MtPrimaryButton {
                    objectName: "learn-hub-retry"
                    label: controller.canRetry ? "再试一次" : "去成长地图看进度"
                    glyph: controller.canRetry ? "refresh" : "map"
                    onClicked: controller.canRetry ? controller.reload() : controller.openMap()
                }
            }
        }

        MtRefreshFlickable {
            id: flick
            objectName: "learn-hub-scroll"
            visible: !controller.loading && controller.error === ""
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: footer.top
            contentHeight: content.height + root.insets.top + 16
            onRefreshRequested: controller.reload()

            MtCenteredContent {
                id: content
                x: root.insets.left
                y: root.insets.top
                width: flick.width - root.insets.left - root.insets.right
                height: column.implicitHeight

                Column {
                    id: column
                    width: parent.width
                    spacing: 16

                    MtNoticeBand {
                        objectName: "learn-hub-offline-notice"
                        width: parent.width
                        visible: controller.offline
                        text: controller.offlineNotice
                    }
                    MtSceneFrame {
                        objectName: "learn-hub-hero"
                        width: parent.width
                        height: Math.max(implicitHeight, heroRow.implicitHeight + 40)

                        Row {
                            id: heroRow
                            anchors.fill: parent
                            anchors.margins: 20
                            spacing: 12

                            Column {
                                width: parent.width - mascot.width - parent.spacing
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10

                                MtPill {
                                    objectName: "learn-hub-course"
                                    label: controller.courseLabel
                                    glyph: "map"
                                }
                                MtText {
                                    objectName: "learn-hub-headline"
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: controller.headline
                                    textStyle: AppTheme.text.headlineLarge
                                    Accessible.role: Accessible.Heading
                                }
                                MtText {
                                    objectName: "learn-hub-subline"
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: controller.subline
                                    textStyle: AppTheme.text.bodyMedium
                                }
                            }
                            Image {
                                id: mascot
                                anchors.verticalCenter: parent.verticalCenter
                                source: "assets/images/mascot/doudou_home_idle_v1.webp"
                                width: 116
                                height: 116
                                sourceSize: Qt.size(232, 232)
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                mipmap: true
                                Accessible.role: Accessible.Graphic
                                Accessible.name: "豆豆"
                            }
                        }
                    }

                    MtPanel {
                        objectName: "learn-hub-lesson"
                        width: parent.width

                        Column {
                            width: parent.width
                            spacing: 14

                            Item {
                                width: parent.width
                                height: Math.max(heading.implicitHeight, reviewPill.implicitHeight)
                                MtText {
                                    id: heading
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "本课字单"
                                    textStyle: AppTheme.text.titleLarge
                                    Accessible.role: Accessible.Heading
                                }
                                MtPill {
                                    id: reviewPill
                                    objectName: "learn-hub-review-count"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: controller.reviewPill
                                    glyph: "repeat"
                                }
                            }
                            MtText {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: "保持服务端给出的顺序和三字结构，不在客户端重排。"
                                textStyle: AppTheme.text.bodyMedium
                            }

                            Grid {
                                id: grid
                                objectName: "learn-hub-grid"
                                readonly property int cells: controller.columnsForWidth(width)
                                readonly property real cellWidth: (width - (cells - 1) * spacing) / cells
                                width: parent.width
                                columns: cells
                                spacing: 12

                                Repeater {
                                    model: controller.characters

                                    Rectangle {
                                        id: card
                                        required property var modelData
                                        objectName: "learn-hub-char-" + modelData.id
                                        width: grid.cellWidth
                                        height: width / controller.cellAspect(grid.cells)
                                        radius: 18
                                        color: AppTheme.palette.surface
                                        border.width: 1
                                        border.color: AppTheme.palette.outline
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: modelData.char + " " + modelData.pinyin + " " + modelData.stateLabel

                                        readonly property color stateColor: modelData.learned ? "#3F956C" : "#D85C15"

                                        // The character's scene, in the corner the glyph leaves free.
                                        MtPicture {
                                            id: scene
                                            objectName: "learn-hub-char-scene-" + card.modelData.id
                                            anchors.top: parent.top
                                            anchors.right: parent.right
                                            anchors.margins: 12
                                            width: Math.min(96, card.width - 24 - 64 - 10)
                                            height: 64
                                            radius: 14
                                            roundBottom: true
                                            fit: MtPicture.Cover
                                            source: card.modelData.scene || ""
                                            visible: status === MtPicture.Ready && width >= 56
                                            Accessible.ignored: true
                                        }

                                        Flow {
                                            anchors.fill: parent
                                            anchors.margins: 12
                                            spacing: 10

                                            Rectangle {
                                                objectName: "learn-hub-char-" + card.modelData.id + "-glyph"
                                                width: 64
                                                height: 64
                                                radius: 14
                                                color: AppTheme.palette.softPeach
                                                MtText {
                                                    anchors.centerIn: parent
                                                    text: card.modelData.char
                                                    font.pixelSize: 40
                                                    font.weight: Font.Bold
                                                }
                                            }
                                            Column {
                                                width: grid.cells === 3 ? parent.width
                                                     : parent.width - 74 - (scene.visible ? scene.width + 10 : 0)
                                                spacing: 6
                                                MtText {
                                                    text: card.modelData.pinyin
                                                    textStyle: AppTheme.text.titleMedium
                                                }
                                                MtPill {
                                                    label: card.modelData.stateLabel
                                                    background: Qt.rgba(card.stateColor.r, card.stateColor.g, card.stateColor.b, 0.14)
                                                    foreground: card.stateColor
                                                }
                                                MtText {
                                                    width: parent.width
                                                    elide: Text.ElideRight
                                                    maximumLineCount: 1
                                                    text: card.modelData.words
                                                    textStyle: AppTheme.text.bodyMedium
                                                }
                                            }
                                        }
                                    }
                                }
                            }

                            MtText {
                                text: "学习步骤"
                                textStyle: AppTheme.text.titleLarge
                                Accessible.role: Accessible.Heading
                            }
                            MtStageStepper {
                                width: parent.width
                                currentStage: 0
                            }

                            MtText {
                                text: "从这里继续"
                                textStyle: AppTheme.text.titleLarge
                                Accessible.role: Accessible.Heading
                            }
                            Flow {
                                objectName: "learn-hub-continue"
                                width: parent.width
                                spacing: 8
                                Repeater {
                                    model: controller.continuePills
                                    MtPill {
                                        required property string modelData
                                        label: modelData
                                        glyph: "arrowRight"
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // The start and the map, side by side on a wide page, one above the other on a narrow one.
        Rectangle {
            id: footer
            objectName: "learn-hub-footer"
            visible: flick.visible
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: visible ? actions.height + 12 + Math.min(root.insets.bottom, 20) : 0
            color: AppTheme.palette.pageBackground
            // A hairline where the lesson scrolls under the footer.
            Rectangle {
                visible: flick.contentHeight > flick.height
                width: parent.width
                height: 1
                color: AppTheme.palette.outline
            }

            MtCenteredContent {
                x: root.insets.left
                y: 12
                width: parent.width - root.insets.left - root.insets.right
                height: actions.height

                Grid {
                    id: actions
                    readonly property bool sideBySide: width >= 520
                    width: parent.width
                    columns: sideBySide ? 2 : 1
                    spacing: 12

                    MtPrimaryButton {
                        objectName: "learn-hub-start"
                        width: actions.sideBySide ? (actions.width - actions.spacing) * 0.6 : actions.width
                        label: controller.startLabel
                        glyph: controller.startGlyph
                        enabled: controller.startEnabled
                        onClicked: controller.startLesson()
                    }
                    MtOutlinedButton {
                        objectName: "learn-hub-map"
                        width: actions.sideBySide ? (actions.width - actions.spacing) * 0.4 : actions.width
                        text: "去成长地图看进度"
                        glyph: "map"
                        onClicked: controller.openMap()
                    }
                }
            }
        }
    }
}
