import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// The learn session: a title bar with the way back, then what the controller's body state calls
// for (a spinner, a text, the finished lesson, or the four steps of the current character with
// the stepper, the mascot, the audio band and the primary action), and the closing summary.
MtPageBackground {
    id: root
    objectName: "learn-page"

    // The route's arguments.
    property var userId: 0
    property bool reviewMode: false
    property var selection: null
    property string selectionError: ""

    readonly property alias controller: controller
    readonly property alias messageBar: messageBar
    readonly property alias summaryDialog: summary

    signal navigationRequested(string location)

    // The parent's choice of tracing check for this account.
    StrokeTracingSetting {
        id: tracingSetting
        scope: AppContext.scope
        userId: root.userId || 0
    }

    LearnSessionController {
        id: controller
        userId: root.userId || 0
        strokeAwareTracing: tracingSetting.strokeAware
        isReview: root.reviewMode
        selection: root.selection === undefined ? null : root.selection
        selectionError: root.selectionError
        scope: AppContext.scope
        writingGridSide: Math.max(240, Math.min(280, root.width - 2 * gutter))
        onMessage: text => {
            root.messageStep = controller.step
            messageBar.show(text)
        }
        onNavigationRequested: location => root.navigationRequested(location)
    }

    // A message belongs to the step it was shown on (a hint, a refusal): the next step does not
    // keep it over its own controls.
    property string messageStep: ""
    readonly property string shownStep: controller.step
    onShownStepChanged: {
        if (messageBar.shown && messageStep !== shownStep)
            messageBar.dismiss()
    }

    readonly property real gutter: controller.gutterForWidth(width)

    Rectangle {
        id: titleBar
        objectName: "learn-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60
        color: AppTheme.theme.appBar.background
        z: 1

        T.Button {
            id: back
            objectName: "learn-back"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            focusPolicy: Qt.StrongFocus
            // Return, Enter and a screen reader press it as Space does.
            Keys.onReturnPressed: event => { clicked(); event.accepted = true }
            Keys.onEnterPressed: event => { clicked(); event.accepted = true }
            Accessible.onPressAction: clicked()
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            onClicked: controller.goBack()
            background: Rectangle {
                radius: 24
                color: back.down ? AppTheme.palette.softPeach : "transparent"
                border.width: back.visualFocus ? 2 : 0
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
            objectName: "learn-title"
            anchors.centerIn: parent
            text: controller.title
            textStyle: AppTheme.theme.appBar.textStyle
            Accessible.role: Accessible.Heading
        }
    }

    Item {
        id: body
        objectName: "learn-body"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "learn-loading"
            anchors.centerIn: parent
            running: visible
            visible: controller.bodyState === "loading"
            Accessible.name: "加载中"
        }

        // Failure, empty list, index past the list, incomplete content.
        MtText {
            objectName: controller.bodyState === "contentIssue" ? "learn-content-contract-error" : "learn-body-text"
            visible: ["failure", "empty", "invalidIndex", "contentIssue"].indexOf(controller.bodyState) >= 0
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * 24, 520)
            horizontalAlignment: Text.AlignHCenter
            text: controller.bodyText
            color: AppTheme.palette.secondaryText
        }

        Column {
            objectName: "learn-finished"
            visible: controller.bodyState === "finished"
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * 24, 360)
            spacing: 16

            MtGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                name: "celebration"
                filled: true
                color: AppTheme.palette.primary
                Accessible.role: Accessible.Graphic
                Accessible.name: "庆祝"
            }
            MtText {
                objectName: "learn-finished-title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: controller.bodyText
                textStyle: AppTheme.text.titleLarge
                Accessible.role: Accessible.Heading
            }
            MtPrimaryButton {
                objectName: "learn-finished-map"
                label: "返回成长地图"
                glyph: "map"
                onClicked: controller.returnToMap()
            }
        }

        Loader {
            objectName: "learn-content-loader"
            anchors.fill: parent
            active: controller.bodyState === "content"
            sourceComponent: content
        }
    }

    Component {
        id: content

        MtCenteredContent {
            Column {
                id: column
                objectName: "learn-content"
                width: parent.width
                height: parent.height
                // Room above the mascot for its ears and its bounce.
                topPadding: 20
                spacing: 8

                Rectangle {
                    objectName: "learn-notice"
                    visible: controller.notice !== ""
                    x: root.gutter
                    width: column.width - 2 * root.gutter
                    height: noticeText.implicitHeight + 16
                    radius: 12
                    color: AppTheme.palette.softPeach
                    MtText {
                        id: noticeText
                        anchors.centerIn: parent
                        width: parent.width - 24
                        text: controller.notice
                        textStyle: AppTheme.text.bodyMedium
                        color: AppTheme.palette.deepAccent
                    }
                }

                // The mascot beside the stepper, so that the step below gets the height of the
                // window's fold.
                Item {
                    x: root.gutter
                    width: column.width - 2 * root.gutter
                    height: 64

                    MascotWidget {
                        id: mascot
                        objectName: "learn-mascot"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        mood: controller.mascotMood
                        size: 64
                        mascotType: "doudou"
                    }

                    Item {
                        anchors.left: mascot.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        height: 52

                        MtStageStepper {
                            objectName: "learn-step-indicator"
                            anchors.fill: parent
                            labels: ["认", "练", "写", "测"]
                            currentStage: controller.stepIndex
                            Accessible.ignored: true
                        }
                        // What assistive technology reads instead of the stepper: one cell per step.
                        Row {
                            anchors.fill: parent
                            Repeater {
                                model: ["认识", "练习", "书写", "闯关"]
                                delegate: Item {
                                    required property int index
                                    required property string modelData
                                    objectName: "learn-step-" + index
                                    width: parent.width / 4
                                    height: parent.height
                                    // A place in the lesson, not a way there: a list item that is selected.
                                    Accessible.role: Accessible.ListItem
                                    Accessible.name: "第" + (index + 1) + "步 " + modelData
                                    Accessible.selected: index === controller.stepIndex
                                    Accessible.selectable: true
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "learn-audio-error"
                    visible: controller.audioError !== ""
                    x: root.gutter
                    width: column.width - 2 * root.gutter
                    height: audioErrorRow.implicitHeight + 16
                    radius: 12
                    color: Qt.rgba(AppTheme.theme.colorScheme.error.r, AppTheme.theme.colorScheme.error.g,
                                   AppTheme.theme.colorScheme.error.b, 0.1)
                    border.width: 1
                    border.color: Qt.rgba(AppTheme.theme.colorScheme.error.r, AppTheme.theme.colorScheme.error.g,
                                          AppTheme.theme.colorScheme.error.b, 0.35)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: controller.audioError

                    Row {
                        id: audioErrorRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        width: parent.width - 24
                        spacing: 8
                        MtGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            name: "speakerMuted"
                            color: AppTheme.theme.colorScheme.error
                        }
                        MtText {
                            objectName: "learn-audio-error-text"
                            width: parent.width - 28
                            anchors.verticalCenter: parent.verticalCenter
                            text: controller.audioError
                            textStyle: AppTheme.text.bodyMedium
                            color: AppTheme.theme.colorScheme.error
                        }
                    }
                }

                Loader {
                    id: stepLoader
                    objectName: "learn-step-content"
                    width: column.width
                    height: Math.max(0, column.height - y - primary.height - 16 - column.spacing)
                    sourceComponent: ({
                        "recognize": recognizeStep,
                        "practice": practiceStep,
                        "write": writeStep,
                        "test": testStep
                    })[controller.step] || null
                }

                MtPrimaryButton {
                    id: primary
                    objectName: "learn-primary-action"
                    x: root.gutter
                    width: column.width - 2 * root.gutter
                    height: 52
                    implicitHeight: 52
                    label: controller.primaryActionLabel
                    glyph: controller.step === "test" ? "celebration" : "arrowRight"
                    onClicked: controller.nextStep()
                }
            }
        }
    }

    Component {
        id: recognizeStep
        LearnRecognizeStep { controller: root.controller; gutter: root.gutter; wide: root.width >= 768 }
    }
    Component {
        id: practiceStep
        LearnPracticeStep { controller: root.controller; gutter: root.gutter; wide: root.width >= 768 }
    }
    Component {
        id: writeStep
        LearnWriteStep { controller: root.controller; gutter: root.gutter; wide: root.width >= 768 }
    }
    Component {
        id: testStep
        LearnTestStep { controller: root.controller; gutter: root.gutter; wide: root.width >= 768 }
    }

    Dialog {
        id: summary
        objectName: "learn-summary"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 400)
        modal: true
        visible: controller.summaryVisible
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        title: controller.summaryTitle
        padding: 24
        topPadding: 8

        background: Rectangle {
            radius: 24
            color: AppTheme.palette.surface
            border.width: 1
            border.color: AppTheme.palette.outline
        }

        header: Row {
            leftPadding: 24
            topPadding: 24
            spacing: 10
            MtGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                name: "trophy"
                filled: true
                color: AppTheme.palette.primary
            }
            MtText {
                objectName: "learn-summary-title"
                anchors.verticalCenter: parent.verticalCenter
                text: summary.title
                textStyle: AppTheme.text.titleLarge
                Accessible.role: Accessible.Heading
            }
        }

        MtText {
            objectName: "learn-summary-text"
            width: parent.width
            text: controller.summaryText
            textStyle: AppTheme.text.bodyLarge
            lineHeight: 1.3
        }

        footer: Item {
            implicitHeight: 56 + 24
            MtPrimaryButton {
                objectName: "learn-summary-action"
                x: 24
                y: 0
                width: parent.width - 48
                label: controller.summaryActionLabel
                glyph: "map"
                onClicked: controller.summaryAction()
            }
        }
    }

    MtMessageBar {
        id: messageBar
        objectName: "learn-message-bar"
        // Above the primary action while the steps are shown.
        bottomMargin: controller.bodyState === "content" ? 52 + 16 + 12 : 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
